#pragma once
// Whole files and the folder of this program, for the programs Wine tests
// start and for the tests that read what those programs leave.

#include <windows.h>

#include <string>
#include <string_view>

namespace tavrel::wine_test {

// A file's bytes; "" when it can't be opened.
inline std::string read_bytes(const std::wstring& path) {
  std::string all;
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ,
                                  /*security=*/nullptr, OPEN_EXISTING, /*flags=*/0,
                                  /*template=*/nullptr);
  if (file == INVALID_HANDLE_VALUE) return all;
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, /*overlapped=*/nullptr) && got > 0) {
    all.append(buffer, got);
  }
  CloseHandle(file);
  return all;
}

// Writes the file anew with exactly `bytes`; false when that failed.
inline bool write_bytes(const std::wstring& path, std::string_view bytes) {
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, /*share=*/0, /*security=*/nullptr,
                                  CREATE_ALWAYS, /*flags=*/0, /*template=*/nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool done = true;
  while (done && !bytes.empty()) {
    DWORD wrote = 0;
    done = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &wrote,
                     /*overlapped=*/nullptr) &&
           wrote > 0;
    bytes.remove_prefix(done ? wrote : 0);
  }
  CloseHandle(file);
  return done;
}

// `name` in the folder of this process's program.
inline std::wstring beside_program(std::wstring_view name) {
  wchar_t path[MAX_PATH] = {};
  const DWORD units = GetModuleFileNameW(/*module=*/nullptr, path, MAX_PATH);
  const std::wstring program(path, units);
  return program.substr(0, program.find_last_of(L'\\') + 1) + std::wstring(name);
}

}  // namespace tavrel::wine_test
