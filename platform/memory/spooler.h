#pragma once
// The print spooler kept in memory: ports, drivers, monitors and printers by
// name, a trail of every call, open printers counted, failures on demand.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/memory/faults.h"
#include "platform/spooler.h"

namespace tavrel::memory {

enum class SpoolerOp {
  port_names,
  driver_names,
  monitor_names,
  delete_monitor,
  open_printer,
  purge,
  remove_printer,
};

struct MemoryPrinter {
  std::string name;
  std::string driver;
  std::string port;
  std::string comment;
  int pending_jobs = 0;
};

class MemorySpooler final : public Spooler {
 public:
  OsResult<std::vector<std::string>> port_names() override;
  OsResult<std::vector<std::string>> driver_names() override;
  OsResult<std::vector<std::string>> monitor_names() override;
  OsStatus delete_monitor(const std::string& name) override;
  OsResult<std::unique_ptr<SpoolerPrinter>> open_printer(const std::string& name,
                                                         uint32_t access) override;

  // What a fresh machine lists (Windows' own local ports and monitor).
  std::vector<std::string> ports{"COM1:", "FILE:", "LPT1:"};
  std::vector<std::string> drivers;
  std::vector<std::string> monitors{"Local Port"};
  std::vector<MemoryPrinter> printers;

  // The printer named so (ASCII case ignored, as the spooler does); null when
  // there is none.
  MemoryPrinter* printer(const std::string& name);
  bool has_port(const std::string& name) const;

  // The trail: "ports", "drivers", "monitors", "delete monitor <name>",
  // "open <name> <access>", "purge <name>", "delete <name>", "close <name>";
  // a call that failed ends in " failed".
  const std::vector<std::string>& events() const { return events_; }
  void clear_events() { events_.clear(); }
  int open_printers() const { return open_printers_; }

  Faults<SpoolerOp> faults;
  // Runs as each event is recorded, with its text.
  std::function<void(const std::string&)> on_event;

 private:
  friend class MemorySpoolerPrinter;
  void record(std::string event) {
    if (on_event) on_event(event);
    events_.push_back(std::move(event));
  }
  OsResult<std::vector<std::string>> listing(SpoolerOp op, const char* what,
                                             const std::vector<std::string>& names);

  std::vector<std::string> events_;
  int open_printers_ = 0;
};

}  // namespace tavrel::memory
