// Tavrel.exe: runs the current version's tavrel-cli.exe with its own
// arguments and ends with its exit code.
#include <windows.h>

#include <exception>
#include <string>

#include "launcher/run.h"
#include "platform/win32/error.h"
#include "platform/win32/platform.h"

namespace {

// One message line: Unicode to a console, UTF-8 bytes to anything else;
// dropped when there is no standard error.
void write_error_line(const std::string& text) {
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  if (error == nullptr || error == INVALID_HANDLE_VALUE) return;
  const std::string line = text + "\n";
  DWORD mode = 0;
  DWORD written = 0;
  if (GetConsoleMode(error, &mode)) {
    const std::wstring wide_line = tavrel::win32::wide(line);
    WriteConsoleW(error, wide_line.data(), static_cast<DWORD>(wide_line.size()), &written,
                  /*reserved=*/nullptr);
  } else {
    WriteFile(error, line.data(), static_cast<DWORD>(line.size()), &written,
              /*overlapped=*/nullptr);
  }
}

}  // namespace

int wmain() {
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  try {
    tavrel::Platform platform = tavrel::win32::platform();
    return tavrel::run_launcher(platform, write_error_line);
  } catch (const std::exception& caught) {
    write_error_line(std::string("tavrel: ") + caught.what());
    return 1;
  }
}
