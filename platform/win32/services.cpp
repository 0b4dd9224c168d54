#include "platform/win32/services.h"

#include "platform/win32/error.h"
#include "platform/win32/handles.h"

namespace tavrel::win32 {

std::optional<uint32_t> Win32ServiceManager::process_id(const std::string& service) {
  ServiceHandle manager(
      OpenSCManagerW(/*machine=*/nullptr, /*database=*/nullptr, SC_MANAGER_CONNECT));
  if (!manager) return std::nullopt;
  // Declared after the manager, so the service handle is closed first.
  ServiceHandle handle(OpenServiceW(manager.get(), wide(service).c_str(), SERVICE_QUERY_STATUS));
  if (!handle) return std::nullopt;
  SERVICE_STATUS_PROCESS status = {};
  DWORD needed = 0;
  if (!QueryServiceStatusEx(handle.get(), SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status),
                            sizeof(status), &needed)) {
    return std::nullopt;
  }
  return status.dwProcessId;
}

}  // namespace tavrel::win32
