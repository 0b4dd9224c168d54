#include "platform/memory/spooler.h"

#include <algorithm>

#include "base/text.h"

namespace tavrel::memory {

namespace {
constexpr uint32_t kErrorUnknownPrintMonitor = 3000;
}  // namespace

class MemorySpoolerPrinter final : public SpoolerPrinter {
 public:
  MemorySpoolerPrinter(MemorySpooler& spooler, std::string name)
      : spooler_(spooler), name_(std::move(name)) {
    ++spooler_.open_printers_;
  }
  ~MemorySpoolerPrinter() override {
    --spooler_.open_printers_;
    spooler_.record(concat("close ", name_));
  }

  OsStatus purge() override {
    if (auto error = spooler_.faults.take(SpoolerOp::purge)) {
      spooler_.record(concat("purge ", name_, " failed"));
      return os_failure(*error);
    }
    if (MemoryPrinter* printer = spooler_.printer(name_)) printer->pending_jobs = 0;
    spooler_.record(concat("purge ", name_));
    return {};
  }

  OsStatus remove() override {
    if (auto error = spooler_.faults.take(SpoolerOp::remove_printer)) {
      spooler_.record(concat("delete ", name_, " failed"));
      return os_failure(*error);
    }
    auto& printers = spooler_.printers;
    std::erase_if(printers, [this](const MemoryPrinter& p) {
      return equal_ignoring_ascii_case(p.name, name_);
    });
    spooler_.record(concat("delete ", name_));
    return {};
  }

 private:
  MemorySpooler& spooler_;
  std::string name_;
};

OsResult<std::vector<std::string>> MemorySpooler::listing(SpoolerOp op, const char* what,
                                                          const std::vector<std::string>& names) {
  if (auto error = faults.take(op)) {
    record(concat(what, " failed"));
    return os_failure(*error);
  }
  record(what);
  return names;
}

OsResult<std::vector<std::string>> MemorySpooler::port_names() {
  return listing(SpoolerOp::port_names, "ports", ports);
}

OsResult<std::vector<std::string>> MemorySpooler::driver_names() {
  return listing(SpoolerOp::driver_names, "drivers", drivers);
}

OsResult<std::vector<std::string>> MemorySpooler::monitor_names() {
  return listing(SpoolerOp::monitor_names, "monitors", monitors);
}

OsStatus MemorySpooler::delete_monitor(const std::string& name) {
  const std::string event = concat("delete monitor ", name);
  if (auto error = faults.take(SpoolerOp::delete_monitor)) {
    record(event + " failed");
    return os_failure(*error);
  }
  const auto it = std::find(monitors.begin(), monitors.end(), name);
  if (it == monitors.end()) {
    record(event + " failed");
    return os_failure(Faults<SpoolerOp>::error(kErrorUnknownPrintMonitor));
  }
  monitors.erase(it);
  record(event);
  return {};
}

OsResult<std::unique_ptr<SpoolerPrinter>> MemorySpooler::open_printer(const std::string& name,
                                                                      uint32_t access) {
  const std::string event = concat("open ", name, " ", access);
  if (auto error = faults.take(SpoolerOp::open_printer)) {
    record(event + " failed");
    return os_failure(*error);
  }
  if (printer(name) == nullptr) {
    record(event + " failed");
    return os_failure(Faults<SpoolerOp>::error(kErrorInvalidPrinterName));
  }
  record(event);
  return std::make_unique<MemorySpoolerPrinter>(*this, name);
}

MemoryPrinter* MemorySpooler::printer(const std::string& name) {
  for (MemoryPrinter& p : printers) {
    if (equal_ignoring_ascii_case(p.name, name)) return &p;
  }
  return nullptr;
}

bool MemorySpooler::has_port(const std::string& name) const {
  return std::any_of(ports.begin(), ports.end(),
                     [&](const std::string& p) { return equal_ignoring_ascii_case(p, name); });
}

}  // namespace tavrel::memory
