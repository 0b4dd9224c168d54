// A stand-in for the print spooler for the whole-life run: a real service
// program that, once the service manager has started it as "Spooler",
// writes one file into \\.\pipe\Tavrel as the spooler writes a job to the
// product port, and stays running until it is stopped (the print service
// tells its clients by the Spooler service's process id).
//
// It connects only once the service manager reports this process as the
// Spooler's: Wine's manager answers no query about a service while its
// start is still going on, so a client check made earlier would not know it.
//
// Reads "life_spooler.txt" beside itself: line 1 the full path of the file
// to send. Writes "life_spooler.result" beside itself: "ok <bytes>" or
// "failed <step> <error>".
//
// Use: life_spooler --carry SECONDS: sets itself as the binary of Wine's
// "Spooler" service, starts it, waits up to SECONDS for its result and the
// print service's delivery (what `done_file`, line 2 of the settings,
// names appearing), then stops the service and puts the old binary back.
// Prints the result; exit code 0 when the sending went through.
#include <fstream>
#include <string>
#include <vector>

#include "tests/wine/programs/road.h"
#include "tests/wine/support/bytes.h"
#include "tests/wine/support/spooling.h"

namespace {

using tavrel::wine_test::beside_program;

void write_result_text(const std::string& text) {
  tavrel::wine_test::write_bytes(beside_program(L"life_spooler.result"), text);
}

wchar_t kServiceName[] = L"Spooler";
SERVICE_STATUS_HANDLE g_status = nullptr;
HANDLE g_stopped = nullptr;

// True once the service manager reports this process as the Spooler's.
bool known_as_spooler() {
  const SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  if (manager == nullptr) return false;
  bool known = false;
  if (const SC_HANDLE service = OpenServiceW(manager, kServiceName, SERVICE_QUERY_STATUS)) {
    SERVICE_STATUS_PROCESS status{};
    DWORD needed = 0;
    known = QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status),
                                 sizeof status, &needed) &&
            status.dwProcessId == GetCurrentProcessId();
    CloseServiceHandle(service);
  }
  CloseServiceHandle(manager);
  return known;
}

// The file into the product pipe, closed again after.
std::string send(const std::wstring& file_path) {
  HANDLE pipe = INVALID_HANDLE_VALUE;
  std::string result =
      tavrel::wine_test::send_file_to_pipe(file_path, L"\\\\.\\pipe\\Tavrel", pipe);
  if (pipe != INVALID_HANDLE_VALUE) CloseHandle(pipe);
  return result;
}

void report(DWORD state) { tavrel::wine_test::report_service_state(g_status, state); }

DWORD WINAPI handler(DWORD control, DWORD, void*, void*) {
  if (control == SERVICE_CONTROL_STOP) SetEvent(g_stopped);
  return NO_ERROR;
}

void WINAPI service_main(DWORD, wchar_t**) {
  g_status = RegisterServiceCtrlHandlerExW(kServiceName, handler, nullptr);
  if (!g_status) return;
  g_stopped = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  report(SERVICE_RUNNING);
  std::ifstream config(beside_program(L"life_spooler.txt").c_str());
  std::string file_line;
  std::getline(config, file_line);
  if (!file_line.empty() && file_line.back() == '\r') file_line.pop_back();
  bool known = false;
  for (int i = 0; i < 200 && !(known = known_as_spooler()); ++i) Sleep(50);
  write_result_text(known ? send(tavrel::win32::wide(file_line)) : "failed known-as-spooler 0");
  WaitForSingleObject(g_stopped, 120000);
  report(SERVICE_STOPPED);
}

}  // namespace

int carry(int seconds) {
  const std::wstring self = beside_program(L"life_spooler.exe");
  const std::wstring result_path = beside_program(L"life_spooler.result");
  DeleteFileW(result_path.c_str());
  std::ifstream config(beside_program(L"life_spooler.txt").c_str());
  std::string file_line, done_line;
  std::getline(config, file_line);
  std::getline(config, done_line);
  if (!done_line.empty() && done_line.back() == '\r') done_line.pop_back();
  const std::wstring done = tavrel::win32::wide(done_line);
  std::optional<std::string> result;
  {
    // The old binary goes back when this goes, also after a failure.
    road::StandInSpooler spooler(self);
    if (!spooler.ok() || !spooler.start()) {
      std::printf("failed start %lu\n", GetLastError());
      return 1;
    }
    for (int i = 0; i < seconds * 10; ++i) {
      result = road::read_file(result_path);
      if (result &&
          (result->rfind("failed", 0) == 0 ||
           (!done.empty() && GetFileAttributesW(done.c_str()) != INVALID_FILE_ATTRIBUTES))) {
        break;
      }
      Sleep(100);
    }
  }
  std::printf("%s\n", result ? result->c_str() : "no result");
  return result && result->rfind("ok", 0) == 0 ? 0 : 1;
}

int wmain(int argc, wchar_t** argv) {
  if (argc == 3 && std::wstring(argv[1]) == L"--carry") return carry(_wtoi(argv[2]));
  SERVICE_TABLE_ENTRYW table[] = {{kServiceName, service_main}, {nullptr, nullptr}};
  return StartServiceCtrlDispatcherW(table) ? 0 : static_cast<int>(GetLastError());
}
