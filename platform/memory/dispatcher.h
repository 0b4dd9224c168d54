#pragma once
// The service's dispatcher kept in memory: it runs the service entry on the
// calling thread; the registered handler can be sent controls; every call and
// report is recorded. Failures on demand.

#include <functional>
#include <string>
#include <vector>

#include "platform/dispatcher.h"
#include "platform/errors.h"
#include "platform/memory/faults.h"

namespace tavrel::memory {

enum class DispatcherOp { kRun, kRegisterHandler };

class MemoryDispatcher final : public ServiceDispatcher {
 public:
  // 1063: the process was not started by a service manager.
  static constexpr uint32_t kErrorNoServiceManager = 1063;

  OsStatus run(const std::string& service_name, std::function<void()> service_main) override {
    calls_.push_back(concat("run ", service_name));
    if (auto error = faults.take(DispatcherOp::kRun)) return os_failure(*error);
    service_main();
    return {};
  }

  bool register_handler(const std::string& service_name,
                        std::function<uint32_t(uint32_t)> handler) override {
    calls_.push_back(concat("register ", service_name));
    if (faults.take(DispatcherOp::kRegisterHandler)) return false;
    handler_ = std::move(handler);
    return true;
  }

  void report(ServiceReport report) override {
    reports_.push_back(report);
    if (on_report) on_report(report);
  }

  // Sends a control to the registered handler, as the service manager would.
  uint32_t send_control(uint32_t control) {
    return handler_ ? handler_(control) : kErrorCallNotImplemented;
  }
  bool has_handler() const { return static_cast<bool>(handler_); }

  // The calls in order; other areas may add theirs (see `record`).
  const std::vector<std::string>& calls() const { return calls_; }
  // Adds a call to the trail, so that a test sees its order among these.
  void record(std::string call) { calls_.push_back(std::move(call)); }
  const std::vector<ServiceReport>& reports() const { return reports_; }

  Faults<DispatcherOp> faults;
  std::function<void(ServiceReport)> on_report;

 private:
  std::function<uint32_t(uint32_t)> handler_;
  std::vector<std::string> calls_;
  std::vector<ServiceReport> reports_;
};

}  // namespace tavrel::memory
