/*
 * Runs a service by giving the service control manager two plain callbacks that forward to stored
 * functions. `run` stores the service main and starts the dispatcher, which calls the entry on
 * another thread. `register_handler` must succeed before `report`, which uses the status handle it
 * stores.
 */
#include "platform/win32/dispatcher.h"

#include <windows.h>

#include "platform/win32/error.h"

namespace tavrel::win32 {
namespace {

// Written before the dispatcher starts or before the handler is registered,
// only read afterwards.
std::function<void()> g_service_main;
std::function<uint32_t(uint32_t)> g_handler;
SERVICE_STATUS_HANDLE g_status_handle = nullptr;

void WINAPI service_main_entry(DWORD /*argc*/, LPWSTR* /*argv*/) {
  if (g_service_main) g_service_main();
}

DWORD WINAPI handler_entry(DWORD control, DWORD /*event_type*/, LPVOID /*event_data*/,
                           LPVOID /*context*/) {
  // Calling an empty std::function would throw, so a control without a handler is answered as not
  // implemented.
  return g_handler ? g_handler(control) : ERROR_CALL_NOT_IMPLEMENTED;
}

}  // namespace

OsStatus Win32Dispatcher::run(const std::string& service_name, std::function<void()> service_main) {
  g_service_main = std::move(service_main);
  std::wstring name = wide(service_name);
  // The null entry ends the table.
  const SERVICE_TABLE_ENTRYW table[] = {
      {name.data(), service_main_entry},
      {nullptr, nullptr},
  };
  // Blocks until the service has stopped, so `name` and `table` outlive their use.
  return status_of(StartServiceCtrlDispatcherW(table));
}

bool Win32Dispatcher::register_handler(const std::string& service_name,
                                       std::function<uint32_t(uint32_t)> handler) {
  // Stored before registering, as a control can arrive as soon as registration succeeds.
  g_handler = std::move(handler);
  const std::wstring name = wide(service_name);
  g_status_handle = RegisterServiceCtrlHandlerExW(name.c_str(), handler_entry,
                                                  /*context=*/nullptr);
  return g_status_handle != nullptr;
}

void Win32Dispatcher::report(ServiceReport report) {
  // Fields left at zero report exit code 0 and, outside the running state, accept no controls.
  SERVICE_STATUS status{};
  status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  switch (report) {
    case ServiceReport::kRunning:
      status.dwCurrentState = SERVICE_RUNNING;
      status.dwControlsAccepted = SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN;
      break;
    case ServiceReport::kStopPending:
      status.dwCurrentState = SERVICE_STOP_PENDING;
      status.dwWaitHint = 5000;
      break;
    case ServiceReport::kStopped:
      status.dwCurrentState = SERVICE_STOPPED;
      break;
  }
  SetServiceStatus(g_status_handle, &status);
}

}  // namespace tavrel::win32
