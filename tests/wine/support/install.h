#pragma once
// A laid-out install folder for Windows tests: the real Tavrel.exe beside a
// versions folder whose tavrel-cli.exe are the recorder tavrel_cli.exe (see
// tests/wine/programs/tavrel_cli.cpp). Removed with everything in it when
// the value goes.

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/win32/error.h"
#include "tests/wine/support/wine.h"

namespace tavrel::wine_test {

// Deletes a folder tree (links are not followed: Wine makes none anyway).
inline void remove_tree(const std::wstring& folder) {
  WIN32_FIND_DATAW entry;
  const HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &entry);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = entry.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::wstring path = folder + L"\\" + name;
      if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        remove_tree(path);
      } else {
        DeleteFileW(path.c_str());
      }
    } while (FindNextFileW(find, &entry));
    FindClose(find);
  }
  RemoveDirectoryW(folder.c_str());
}

// A fresh scratch folder in the temporary folder, named for the test.
inline std::wstring scratch_folder(const std::string& tag) {
  wchar_t temp[MAX_PATH + 1] = {};
  GetTempPathW(MAX_PATH + 1, temp);
  std::wstring folder = std::wstring(temp) + L"tavrel-" + win32::wide(tag) + L"-" +
                        std::to_wstring(GetCurrentProcessId());
  remove_tree(folder);
  CreateDirectoryW(folder.c_str(), /*security=*/nullptr);
  return folder;
}

class InstallFolder {
 public:
  explicit InstallFolder(const std::string& tag) : folder_(scratch_folder(tag)) {
    CopyFileW(win32::wide(program("Tavrel.exe")).c_str(), launcher().c_str(),
              /*fail_if_exists=*/TRUE);
    CreateDirectoryW((folder_ + L"\\versions").c_str(), /*security=*/nullptr);
  }
  InstallFolder(const InstallFolder&) = delete;
  InstallFolder& operator=(const InstallFolder&) = delete;
  ~InstallFolder() { remove_tree(folder_); }

  const std::wstring& folder() const { return folder_; }
  std::wstring launcher() const { return folder_ + L"\\Tavrel.exe"; }
  std::wstring version_folder(const std::wstring& version) const {
    return folder_ + L"\\versions\\" + version;
  }

  // versions\<version>\tavrel-cli.exe as the recorder.
  bool add_version(const std::wstring& version) const {
    CreateDirectoryW(version_folder(version).c_str(), /*security=*/nullptr);
    return CopyFileW(win32::wide(test_program("tavrel_cli.exe")).c_str(),
                     (version_folder(version) + L"\\tavrel-cli.exe").c_str(),
                     /*fail_if_exists=*/FALSE) != 0;
  }

  // Writes a file in the install folder (current.txt, exit-code.txt...).
  bool write(const std::wstring& relative, const std::string& bytes) const {
    const HANDLE file = CreateFileW((folder_ + L"\\" + relative).c_str(), GENERIC_WRITE,
                                    /*share=*/0, /*security=*/nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, /*template=*/nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                              /*overlapped=*/nullptr);
    CloseHandle(file);
    return ok && written == bytes.size();
  }

  // The arguments the recorder of `version` got; none when it never ran.
  std::optional<std::vector<std::u16string>> recorded(const std::wstring& version) const {
    const HANDLE file = CreateFileW((version_folder(version) + L"\\args.bin").c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_DELETE,
                                    /*security=*/nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                    /*template=*/nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    std::u16string units(1 << 16, u'\0');
    DWORD got = 0;
    ReadFile(file, units.data(), static_cast<DWORD>(units.size() * 2), &got,
             /*overlapped=*/nullptr);
    CloseHandle(file);
    units.resize(got / 2);
    std::vector<std::u16string> arguments;
    size_t start = 0;
    for (size_t end; (end = units.find(u'\0', start)) != std::u16string::npos; start = end + 1) {
      arguments.push_back(units.substr(start, end - start));
    }
    return arguments;
  }

 private:
  std::wstring folder_;
};

// What a finished program left: its exit code and its standard error.
struct Finished {
  uint32_t exit_code = 0;
  std::string error_output;
};

// Runs `application` with `command_line` exactly as given, its standard error
// into a file, and waits for it; none when it can't be started.
inline std::optional<Finished> run_to_end(const std::wstring& application,
                                          std::wstring command_line,
                                          const std::wstring& error_file) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  const HANDLE error = CreateFileW(error_file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                   CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, /*template=*/nullptr);
  if (error == INVALID_HANDLE_VALUE) return std::nullopt;
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdError = error;
  PROCESS_INFORMATION process = {};
  const BOOL started =
      CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr,
                     /*inherit_handles=*/TRUE, /*flags=*/0, nullptr, nullptr, &startup, &process);
  CloseHandle(error);
  if (!started) return std::nullopt;
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);

  Finished finished;
  finished.exit_code = code;
  const HANDLE read = CreateFileW(error_file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (read != INVALID_HANDLE_VALUE) {
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(read, buffer, sizeof buffer, &got, nullptr) && got > 0) {
      finished.error_output.append(buffer, got);
    }
    CloseHandle(read);
  }
  return finished;
}

}  // namespace tavrel::wine_test
