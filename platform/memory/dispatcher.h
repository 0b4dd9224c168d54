#pragma once
// A service manager kept in memory: the dispatcher runs the service entry on
// the calling thread; the registered handler can be sent controls; every
// call and report is recorded. Failures on demand ("dispatch",
// "register_handler").

#include <functional>
#include <string>
#include <vector>

#include "platform/dispatcher.h"
#include "platform/errors.h"
#include "platform/memory/faults.h"

namespace tavrel::memory {

class MemoryDispatcher final : public ServiceDispatcher {
 public:
  // 1063: the process was not started by a service manager.
  static constexpr uint32_t kErrorNoServiceManager = 1063;

  void restrict_dll_search() override { calls_.push_back("restrict_dll_search"); }

  std::u16string command_line() override {
    calls_.push_back("command_line");
    return line;
  }

  OsStatus run(const std::string& service_name, std::function<void()> service_main) override {
    calls_.push_back(concat("run ", service_name));
    if (auto error = faults.take("dispatch")) return os_failure(*error);
    service_main();
    return {};
  }

  bool register_handler(const std::string& service_name,
                        std::function<uint32_t(uint32_t)> handler) override {
    calls_.push_back(concat("register ", service_name));
    if (faults.take("register_handler")) return false;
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

  const std::vector<std::string>& calls() const { return calls_; }
  const std::vector<ServiceReport>& reports() const { return reports_; }

  std::u16string line = u"tavrel-print-service.exe";
  StringFaults faults;
  std::function<void(ServiceReport)> on_report;

 private:
  std::function<uint32_t(uint32_t)> handler_;
  std::vector<std::string> calls_;
  std::vector<ServiceReport> reports_;
};

}  // namespace tavrel::memory
