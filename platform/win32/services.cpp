/*
 * Wraps the Windows service control manager in objects that each own one handle.
 * Win32ServiceManager opens the manager, the opened manager opens or creates services, and each
 * service object then queries, configures, starts, stops or deletes its service. The access mask
 * given at opening or creation decides which later calls Windows will allow on that handle.
 * Failures come back as OS errors, except in process_id, which reduces them to none.
 */
#include "platform/win32/services.h"

#include <vector>

#include "platform/win32/error.h"
#include "platform/win32/handles.h"

namespace tavrel::win32 {

namespace {

// One service, usable as far as the rights on its handle go; query_status, for example, needs
// SERVICE_QUERY_STATUS.
class Win32Service final : public Service {
 public:
  explicit Win32Service(ServiceHandle service) : service_(std::move(service)) {}

  OsResult<ServiceStatus> query_status() override {
    SERVICE_STATUS_PROCESS status = {};
    DWORD needed = 0;
    if (!QueryServiceStatusEx(service_.get(), SC_STATUS_PROCESS_INFO,
                              reinterpret_cast<BYTE*>(&status), sizeof(status), &needed)) {
      return os_failure(last_os_error());
    }
    // The process id is 0 when the service has no running process, as when it is stopped.
    return ServiceStatus{status.dwCurrentState, status.dwProcessId};
  }

  OsStatus change_config(const ServiceUpdate& update) override {
    const std::wstring line = wide(update.command_line);
    const std::wstring display = wide(update.display_name);
    // SERVICE_NO_CHANGE and the null arguments keep the current setting, so only the start type,
    // command line and display name are replaced.
    return status_of(ChangeServiceConfigW(
        service_.get(), /*type=*/SERVICE_NO_CHANGE, update.start_type,
        /*error_control=*/SERVICE_NO_CHANGE, line.c_str(), /*load_order_group=*/nullptr,
        /*tag=*/nullptr, /*dependencies=*/nullptr, /*account=*/nullptr, /*password=*/nullptr,
        display.c_str()));
  }

  OsStatus set_description(const std::string& description) override {
    // The structure wants a pointer to writable text, hence a named copy that lives through the
    // call. An empty description removes the one that is set.
    std::wstring text = wide(description);
    SERVICE_DESCRIPTIONW info = {};
    info.lpDescription = text.data();
    return status_of(ChangeServiceConfig2W(service_.get(), SERVICE_CONFIG_DESCRIPTION, &info));
  }

  OsStatus set_failure_actions(const FailureActions& actions) override {
    // The structure below only points at this array, so it has to stay alive and unchanged until
    // the call returns.
    std::vector<SC_ACTION> steps;
    for (const FailureAction& action : actions.actions) {
      steps.push_back(SC_ACTION{static_cast<SC_ACTION_TYPE>(action.type), action.delay_ms});
    }
    SERVICE_FAILURE_ACTIONSW info = {};
    // The reset period is in seconds, while each action's delay is in milliseconds.
    info.dwResetPeriod = actions.reset_period_s;
    // Null leaves the reboot message, and likewise the command below, as they are.
    info.lpRebootMsg = nullptr;
    info.lpCommand = nullptr;
    info.cActions = static_cast<DWORD>(steps.size());
    info.lpsaActions = steps.data();
    return status_of(ChangeServiceConfig2W(service_.get(), SERVICE_CONFIG_FAILURE_ACTIONS, &info));
  }

  OsStatus start() override {
    // Success does not mean the service is running yet: it may still be starting, which
    // query_status shows.
    return status_of(StartServiceW(service_.get(), /*arguments=*/0, /*vectors=*/nullptr));
  }

  OsStatus control_stop() override {
    SERVICE_STATUS status = {};
    // This only sends the stop request. The service may still be stopping on return, and the
    // status filled in here is dropped.
    return status_of(ControlService(service_.get(), SERVICE_CONTROL_STOP, &status));
  }

  // Marks the service for deletion; Windows removes it once it has stopped and all open handles to
  // it, this one included, are closed.
  OsStatus remove() override { return status_of(DeleteService(service_.get())); }

 private:
  ServiceHandle service_;
};

class Win32OpenedManager final : public OpenedServiceManager {
 public:
  explicit Win32OpenedManager(ServiceHandle manager) : manager_(std::move(manager)) {}

  OsResult<std::unique_ptr<Service>> open_service(const std::string& name,
                                                  uint32_t access) override {
    ServiceHandle service(OpenServiceW(manager_.get(), wide(name).c_str(), access));
    if (!service) return os_failure(last_os_error());
    return std::make_unique<Win32Service>(std::move(service));
  }

  OsResult<std::unique_ptr<Service>> create_service(
      const ServiceRegistration& registration) override {
    const std::wstring line = wide(registration.command_line);
    // The new service's handle carries the rights in registration.access, so a caller that means
    // to start it must ask for that right here.
    ServiceHandle service(CreateServiceW(
        manager_.get(), wide(registration.name).c_str(), wide(registration.display_name).c_str(),
        registration.access, registration.type, registration.start_type, registration.error_control,
        line.c_str(), /*load_order_group=*/nullptr, /*tag=*/nullptr,
        /*dependencies=*/nullptr, /*account=LocalSystem*/ nullptr, /*password=*/nullptr));
    if (!service) return os_failure(last_os_error());
    return std::make_unique<Win32Service>(std::move(service));
  }

 private:
  ServiceHandle manager_;
};

}  // namespace

OsResult<std::unique_ptr<OpenedServiceManager>> Win32ServiceManager::open_manager(uint32_t access) {
  ServiceHandle manager(OpenSCManagerW(/*machine=*/nullptr, /*database=*/nullptr, access));
  if (!manager) return os_failure(last_os_error());
  return std::make_unique<Win32OpenedManager>(std::move(manager));
}

// Opens the manager and the service with just the rights a status query needs. A service that
// exists but isn't running yields 0, not none, so callers must tell the two apart.
std::optional<uint32_t> Win32ServiceManager::process_id(const std::string& service) {
  auto manager = open_manager(SC_MANAGER_CONNECT);
  if (!manager) return std::nullopt;
  // Declared after the manager, so the service handle is closed first.
  auto opened = (*manager)->open_service(service, SERVICE_QUERY_STATUS);
  if (!opened) return std::nullopt;
  const OsResult<ServiceStatus> status = (*opened)->query_status();
  if (!status) return std::nullopt;
  return status->pid;
}

}  // namespace tavrel::win32
