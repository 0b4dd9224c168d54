/*
 * Acts out the print spooler on plain vectors of printers, ports, drivers and monitors. Opening a
 * printer gives a handle that holds only the spooler and a name, and its calls find the printer
 * again by that name, change it and add to the spooler's trail. Where a fault can be armed, a
 * failing call changes no printer, port or monitor. Job lists are kept apart from the printers,
 * under a folded name, and listing them is counted instead of written to the trail.
 */
#include "platform/memory/spooler.h"

#include <algorithm>
#include <cstdlib>

#include "base/text.h"
#include "platform/memory/path.h"

namespace tavrel::memory {

namespace {
constexpr uint32_t kErrorUnknownPrintMonitor = 3000;
}  // namespace

// Keeps a name instead of a pointer because `printers` may grow or shrink while the handle is
// open, which would leave a pointer dangling. The spooler is held by reference and the destructor
// writes to it, so every handle must be destroyed before the spooler.
class MemorySpoolerPrinter final : public Printer {
 public:
  MemorySpoolerPrinter(MemorySpooler& spooler, std::string name)
      : spooler_(spooler), name_(std::move(name)) {
    ++spooler_.open_printers_;
  }
  ~MemorySpoolerPrinter() override {
    --spooler_.open_printers_;
    spooler_.record(concat("close ", name_));
  }

  void pause() override {
    // A printer removed since the open is skipped, yet the call is still recorded.
    if (MemoryPrinter* printer = spooler_.printer(name_)) printer->paused = true;
    spooler_.record(concat("pause ", name_));
  }
  void resume() override {
    if (MemoryPrinter* printer = spooler_.printer(name_)) printer->paused = false;
    spooler_.record(concat("resume ", name_));
  }
  std::optional<std::string> port_name() override {
    // An armed fault and a printer that is gone both give none, and neither leaves an event.
    if (spooler_.faults.take(SpoolerOp::kPortName)) return std::nullopt;
    MemoryPrinter* printer = spooler_.printer(name_);
    if (printer == nullptr) return std::nullopt;
    return printer->port;
  }
  OsStatus set_port(const std::string& port) override {
    // Built once so that success and failure share the same text: pointing "Tavrel" at "FILE:"
    // records "port Tavrel FILE:", with " failed" added when it doesn't work.
    const std::string event = concat("port ", name_, " ", port);
    MemoryPrinter* printer = spooler_.printer(name_);
    if (auto error = spooler_.faults.take(SpoolerOp::kSetPort)) {
      spooler_.record(event + " failed");
      return os_failure(*error);
    }
    if (printer == nullptr) {
      spooler_.record(event + " failed");
      return os_failure(memory_error(kErrorInvalidPrinterName));
    }
    printer->port = port;
    spooler_.record(event);
    return {};
  }

  OsStatus purge() override {
    if (auto error = spooler_.faults.take(SpoolerOp::kPurge)) {
      spooler_.record(concat("purge ", name_, " failed"));
      return os_failure(*error);
    }
    if (MemoryPrinter* printer = spooler_.printer(name_)) printer->pending_jobs = 0;
    spooler_.record(concat("purge ", name_));
    return {};
  }

  OsStatus remove() override {
    if (auto error = spooler_.faults.take(SpoolerOp::kRemove)) {
      spooler_.record(concat("delete ", name_, " failed"));
      return os_failure(*error);
    }
    // Erases every entry whose name matches, and succeeds even if none does. The handle stays open
    // afterwards, so its "close" event still follows the "delete".
    std::erase_if(spooler_.printers, [this](const MemoryPrinter& p) {
      return equal_ignoring_ascii_case(p.name, name_);
    });
    spooler_.record(concat("delete ", name_));
    return {};
  }

 private:
  MemorySpooler& spooler_;
  std::string name_;
};

std::vector<PrintJob> MemorySpooler::list_jobs(const std::string& printer, uint32_t max_jobs) {
  ++lists_;
  // The hook runs before the fault is taken, so it can arm a failure for this very listing. The
  // count above goes up either way.
  if (on_list) on_list();
  if (faults.take(SpoolerOp::kListJobs)) return {};
  const auto it = jobs_.find(path_key(printer));
  if (it == jobs_.end()) return {};
  std::vector<PrintJob> out = it->second;
  // Cuts the copy, not the stored list: with 5 jobs set and a limit of 3, the first 3 are returned
  // and all 5 remain for the next call.
  if (out.size() > max_jobs) out.resize(max_jobs);
  return out;
}

void MemorySpooler::set_jobs(const std::string& printer, std::vector<PrintJob> jobs) {
  jobs_[path_key(printer)] = std::move(jobs);
}

// Shared by the three name listings; `what` is the whole event text, and the names are returned as
// a copy.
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
  return listing(SpoolerOp::kPortNames, "ports", ports);
}

OsResult<std::vector<std::string>> MemorySpooler::driver_names() {
  return listing(SpoolerOp::kDriverNames, "drivers", drivers);
}

OsResult<std::vector<std::string>> MemorySpooler::monitor_names() {
  return listing(SpoolerOp::kMonitorNames, "monitors", monitors);
}

OsStatus MemorySpooler::delete_monitor(const std::string& name) {
  const std::string event = concat("delete monitor ", name);
  if (auto error = faults.take(SpoolerOp::kDeleteMonitor)) {
    record(event + " failed");
    return os_failure(*error);
  }
  // Monitor names are matched exactly, case included, unlike those of printers and ports.
  const auto it = std::find(monitors.begin(), monitors.end(), name);
  if (it == monitors.end()) {
    record(event + " failed");
    return os_failure(memory_error(kErrorUnknownPrintMonitor));
  }
  monitors.erase(it);
  record(event);
  return {};
}

OsResult<std::unique_ptr<Printer>> MemorySpooler::open_printer(const std::string& name,
                                                               uint32_t access) {
  const std::string event = concat("open ", name, " ", access);
  if (auto error = faults.take(SpoolerOp::kOpenPrinter)) {
    record(event + " failed");
    return os_failure(*error);
  }
  // The name is checked only here; the handle made below copes by itself with a printer that
  // disappears later.
  if (printer(name) == nullptr) {
    record(event + " failed");
    return os_failure(memory_error(kErrorInvalidPrinterName));
  }
  record(event);
  return std::make_unique<MemorySpoolerPrinter>(*this, name);
}

// The pointer is into `printers`, so don't keep it across a change to that vector.
MemoryPrinter* MemorySpooler::printer(const std::string& name) {
  for (MemoryPrinter& p : printers) {
    if (equal_ignoring_ascii_case(p.name, name)) return &p;
  }
  return nullptr;
}

MemoryPrinter& MemorySpooler::product_printer() {
  MemoryPrinter* p = printer(kMemoryPrinterName);
  if (p == nullptr) std::abort();  // a test set-up fault
  return *p;
}

bool MemorySpooler::has_port(const std::string& name) const {
  return std::any_of(ports.begin(), ports.end(),
                     [&](const std::string& p) { return equal_ignoring_ascii_case(p, name); });
}

}  // namespace tavrel::memory
