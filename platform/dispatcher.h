#pragma once
// The service's own side of the Service Control Manager: the dispatcher, the
// control handler's registration and the status reports.

#include <cstdint>
#include <functional>
#include <string>

#include "base/result.h"

namespace tavrel {

// The only status reports the service sends.
enum class ServiceReport {
  kRunning,      // accepts STOP and SHUTDOWN
  kStopPending,  // wait hint 5000 ms
  kStopped,
};

inline constexpr uint32_t kServiceControlStop = 1;
inline constexpr uint32_t kServiceControlInterrogate = 4;
inline constexpr uint32_t kServiceControlShutdown = 5;

class ServiceDispatcher {
 public:
  ServiceDispatcher() = default;
  ServiceDispatcher(const ServiceDispatcher&) = delete;
  ServiceDispatcher& operator=(const ServiceDispatcher&) = delete;
  virtual ~ServiceDispatcher() = default;

  // Runs the service dispatcher with one entry (StartServiceCtrlDispatcherW);
  // blocks until the service has stopped. `service_main` runs on the
  // dispatcher's own thread. Fails when no Service Control Manager started
  // this process.
  [[nodiscard]] virtual OsStatus run(const std::string& service_name,
                                     std::function<void()> service_main) = 0;

  // Registers the control handler (RegisterServiceCtrlHandlerExW); the
  // handler gets the control code and returns the handler's result. False
  // when registration failed (the status handle is then null).
  virtual bool register_handler(const std::string& service_name,
                                std::function<uint32_t(uint32_t control)> handler) = 0;

  // Sends one status report through the registered status handle
  // (SetServiceStatus); the result is ignored by design.
  virtual void report(ServiceReport report) = 0;
};

}  // namespace tavrel
