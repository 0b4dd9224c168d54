// Runs the spool folder and one log line with every area Win32.
// Use: spool_probe <ProgramData> <text>. Prints the spool folder or "none".
#include <windows.h>

#include <cstdio>

#include "platform/win32/error.h"
#include "platform/win32/platform.h"
#include "shared/log.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) return 2;
  if (!SetEnvironmentVariableW(L"ProgramData", argv[1])) return 3;
  tavrel::Platform platform = tavrel::win32::platform();
  tavrel::log_message(platform, tavrel::win32::narrow(argv[2]));
  const auto folder = tavrel::spool_folder(platform);
  std::fputs(folder ? folder->c_str() : "none", stdout);
  return 0;
}
