// A stand-in for the print spooler: a real service program that, once the
// service manager has started it and it reports RUNNING, writes one file's
// bytes into a pipe from its service main, as the spooler writes a job to
// the product port. Set it as the binary of the prefix's "Spooler" service
// and start that service.
//
// Configuration, read from "stand_in_spooler.txt" beside this program:
//   line 1: the full path of the file to send;
//   line 2 (optional): the pipe, default \\.\pipe\Tavrel;
//   line 3 (optional): "until-stopped" keeps the service RUNNING after the
//   sending until the service manager stops it (at most 10 minutes), so
//   that its process id stays known however soon the sending ends.
// After sending it writes "stand_in_spooler.result" beside the program:
// "ok <bytes>" when every write succeeded, else "failed <step> <error>".
//
// Use by hand: stand_in_spooler --by-hand <file> <pipe> <result file>: the
// same writing as a plain program (not started by the service manager),
// then it closes its end and lives on for up to 30 s for the test to end it.
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/win32/error.h"
#include "tests/wine/support/bytes.h"
#include "tests/wine/support/spooling.h"

namespace {

using tavrel::wine_test::beside_program;

const wchar_t kDefaultPipe[] = L"\\\\.\\pipe\\Tavrel";
wchar_t kServiceName[] = L"Spooler";

constexpr DWORD kLongestStayMs = 600000;

SERVICE_STATUS_HANDLE g_status_handle = nullptr;
HANDLE g_stop = nullptr;  // set by a STOP while the service stays

void report(DWORD state) { tavrel::wine_test::report_service_state(g_status_handle, state); }

DWORD WINAPI handler(DWORD control, DWORD, void*, void*) {
  if (control != SERVICE_CONTROL_STOP) return NO_ERROR;
  if (g_stop != nullptr) {
    report(SERVICE_STOP_PENDING);
    SetEvent(g_stop);  // the service main reports STOPPED
  } else {
    report(SERVICE_STOPPED);
  }
  return NO_ERROR;
}

void WINAPI service_main(DWORD, wchar_t**) {
  g_status_handle = RegisterServiceCtrlHandlerExW(kServiceName, handler, nullptr);
  if (!g_status_handle) return;
  report(SERVICE_RUNNING);
  std::ifstream config(std::filesystem::path(beside_program(L"stand_in_spooler.txt")));
  std::string file_line, pipe_line, stay_line;
  std::getline(config, file_line);
  std::getline(config, pipe_line);
  std::getline(config, stay_line);
  if (stay_line == "until-stopped") g_stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  const std::wstring pipe_path =
      pipe_line.empty() ? std::wstring(kDefaultPipe) : tavrel::win32::wide(pipe_line);
  HANDLE pipe = INVALID_HANDLE_VALUE;
  const std::string result =
      tavrel::wine_test::send_file_to_pipe(tavrel::win32::wide(file_line), pipe_path, pipe);
  if (pipe != INVALID_HANDLE_VALUE) CloseHandle(pipe);
  tavrel::wine_test::write_bytes(beside_program(L"stand_in_spooler.result"), result);
  if (g_stop != nullptr) WaitForSingleObject(g_stop, kLongestStayMs);
  report(SERVICE_STOPPED);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 5 && std::wstring(argv[1]) == L"--by-hand") {
    HANDLE pipe = INVALID_HANDLE_VALUE;
    const std::string result = tavrel::wine_test::send_file_to_pipe(argv[2], argv[3], pipe);
    if (pipe != INVALID_HANDLE_VALUE) CloseHandle(pipe);
    tavrel::wine_test::write_bytes(argv[4], result);
    Sleep(30000);  // alive, so that its process can still be looked at
    return result.rfind("ok", 0) == 0 ? 0 : 1;
  }
  SERVICE_TABLE_ENTRYW table[] = {{kServiceName, service_main}, {nullptr, nullptr}};
  return StartServiceCtrlDispatcherW(table) ? 0 : static_cast<int>(GetLastError());
}
