// A recording stand-in for tavrel-cli.exe, for tests that lay out an install
// folder (copied there as versions\<v>\tavrel-cli.exe).
//
// It writes the arguments its C runtime gave it (argv after the program
// path) to "args.bin" beside itself: each argument as raw UTF-16LE units
// followed by one U+0000 unit, so an unpaired surrogate is kept as it came.
// It then ends with the exit code written in decimal in "exit-code.txt"
// beside itself (0 when that file is missing).
#include <windows.h>

#include <cstdlib>
#include <string>

namespace {

std::wstring own_folder() {
  wchar_t path[32768] = {};
  const DWORD size = GetModuleFileNameW(nullptr, path, 32768);
  std::wstring folder(path, size);
  return folder.substr(0, folder.find_last_of(L'\\'));
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring folder = own_folder();

  std::wstring record;
  for (int i = 1; i < argc; ++i) {
    record += argv[i];
    record += L'\0';
  }
  const HANDLE args = CreateFileW((folder + L"\\args.bin").c_str(), GENERIC_WRITE, /*share=*/0,
                                  /*security=*/nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                  /*template=*/nullptr);
  if (args == INVALID_HANDLE_VALUE) return 200;
  DWORD written = 0;
  WriteFile(args, record.data(), static_cast<DWORD>(record.size() * sizeof(wchar_t)), &written,
            /*overlapped=*/nullptr);
  CloseHandle(args);

  unsigned long code = 0;
  const HANDLE code_file =
      CreateFileW((folder + L"\\exit-code.txt").c_str(), GENERIC_READ, FILE_SHARE_READ,
                  /*security=*/nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, /*template=*/nullptr);
  if (code_file != INVALID_HANDLE_VALUE) {
    char text[32] = {};
    DWORD got = 0;
    ReadFile(code_file, text, sizeof text - 1, &got, /*overlapped=*/nullptr);
    CloseHandle(code_file);
    code = std::strtoul(text, nullptr, 10);
  }
  ExitProcess(static_cast<UINT>(code));
}
