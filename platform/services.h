#pragma once
// The Service Control Manager as a client sees it: other services' state, and
// the calls that register, configure, start, stop and delete a service.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace tavrel {

// Service states and access masks as Windows defines them.
inline constexpr uint32_t kServiceStopped = 1;
inline constexpr uint32_t kServiceStartPending = 2;
inline constexpr uint32_t kServiceStopPending = 3;
inline constexpr uint32_t kServiceRunning = 4;

inline constexpr uint32_t kScManagerConnect = 0x0001;
inline constexpr uint32_t kScManagerAllAccess = 0xF003F;
inline constexpr uint32_t kServiceQueryStatus = 0x0004;
inline constexpr uint32_t kServiceAllAccess = 0xF01FF;

inline constexpr uint32_t kServiceWin32OwnProcess = 0x10;
inline constexpr uint32_t kServiceAutoStart = 2;
inline constexpr uint32_t kServiceErrorNormal = 1;

// Failure action kinds (SC_ACTION_TYPE).
inline constexpr uint32_t kScActionNone = 0;
inline constexpr uint32_t kScActionRestart = 1;

inline constexpr uint32_t kErrorServiceAlreadyRunning = 1056;
inline constexpr uint32_t kErrorServiceDoesNotExist = 1060;
inline constexpr uint32_t kErrorServiceMarkedForDelete = 1072;
inline constexpr uint32_t kErrorServiceExists = 1073;

// Of a status query (SERVICE_STATUS_PROCESS), what is used.
struct ServiceStatus {
  uint32_t state = 0;
  uint32_t pid = 0;
};

// What CreateServiceW is given; no load-order group, tag, dependencies,
// account or password (the service runs as LocalSystem).
struct ServiceRegistration {
  std::string name;
  std::string display_name;
  uint32_t access = 0;
  uint32_t type = 0;
  uint32_t start_type = 0;
  uint32_t error_control = 0;
  std::string command_line;
};

// What ChangeServiceConfigW sets; type, error control, account, password,
// load-order group and dependencies stay as they are.
struct ServiceUpdate {
  uint32_t start_type = 0;
  std::string command_line;
  std::string display_name;
};

struct FailureAction {
  uint32_t type = kScActionNone;
  uint32_t delay_ms = 0;
};

// SERVICE_FAILURE_ACTIONSW without a reboot message or a command.
struct FailureActions {
  uint32_t reset_period_s = 0;
  std::vector<FailureAction> actions;
};

// One opened service. Its handle is closed (CloseServiceHandle) when this
// goes; keep it inside the manager's lifetime, so it is closed first.
class Service {
 public:
  Service() = default;
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;
  virtual ~Service() = default;

  // QueryServiceStatusEx with SC_STATUS_PROCESS_INFO.
  [[nodiscard]] virtual OsResult<ServiceStatus> query_status() = 0;
  [[nodiscard]] virtual OsStatus change_config(const ServiceUpdate& update) = 0;
  // ChangeServiceConfig2W with SERVICE_CONFIG_DESCRIPTION.
  [[nodiscard]] virtual OsStatus set_description(const std::string& description) = 0;
  // ChangeServiceConfig2W with SERVICE_CONFIG_FAILURE_ACTIONS.
  [[nodiscard]] virtual OsStatus set_failure_actions(const FailureActions& actions) = 0;
  // StartServiceW without arguments.
  [[nodiscard]] virtual OsStatus start() = 0;
  // ControlService with SERVICE_CONTROL_STOP.
  [[nodiscard]] virtual OsStatus control_stop() = 0;
  // DeleteService: marks the registration for deletion.
  [[nodiscard]] virtual OsStatus remove() = 0;
};

// The manager of the local computer's active database, opened with some
// access. Closed (CloseServiceHandle) when this goes.
class OpenedServiceManager {
 public:
  OpenedServiceManager() = default;
  OpenedServiceManager(const OpenedServiceManager&) = delete;
  OpenedServiceManager& operator=(const OpenedServiceManager&) = delete;
  virtual ~OpenedServiceManager() = default;

  // OpenServiceW.
  [[nodiscard]] virtual OsResult<std::unique_ptr<Service>> open_service(const std::string& name,
                                                                        uint32_t access) = 0;
  // CreateServiceW.
  [[nodiscard]] virtual OsResult<std::unique_ptr<Service>> create_service(
      const ServiceRegistration& registration) = 0;
};

class ServiceManager {
 public:
  ServiceManager() = default;
  ServiceManager(const ServiceManager&) = delete;
  ServiceManager& operator=(const ServiceManager&) = delete;
  virtual ~ServiceManager() = default;

  // The process id the named service reports (0 while it doesn't run);
  // none when the manager, the service or its status can't be read.
  virtual std::optional<uint32_t> process_id(const std::string& service) = 0;

  // OpenSCManagerW on the local computer's active database.
  [[nodiscard]] virtual OsResult<std::unique_ptr<OpenedServiceManager>> open_manager(
      uint32_t access) = 0;
};

}  // namespace tavrel
