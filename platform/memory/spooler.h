#pragma once
// The print spooler kept in memory: printers' job lists, and one printer
// with its port and paused state, a trail of every control call, and failures
// on demand.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/memory/faults.h"
#include "platform/memory/path.h"
#include "platform/spooler.h"

namespace tavrel::memory {

// The calls of the spooler and of its opened printer that a test can make fail.
enum class SpoolerOp { kListJobs, kOpenPrinter, kPortName, kSetPort };

class MemorySpooler final : public Spooler {
 public:
  std::vector<PrintJob> list_jobs(const std::string& printer, uint32_t max_jobs) override;
  OsResult<std::unique_ptr<ControlledPrinter>> open_printer(
      const std::string& printer_name) override;

  // Job lists.
  void set_jobs(const std::string& printer, std::vector<PrintJob> jobs) {
    jobs_[path_key(printer)] = std::move(jobs);
  }
  int lists() const { return lists_; }
  std::function<void()> on_list;  // runs at every listing (e.g. to fail inside it)

  // The printer's trail: "open", "pause", "resume", "port <name>", "close",
  // in order (a failed port change is recorded as "port <name> failed").
  const std::vector<std::string>& events() const { return events_; }
  void clear_events() { events_.clear(); }
  int open_handles() const { return open_handles_; }

  bool exists = true;           // false: no printer of that name
  std::string name = "Tavrel";  // the printer that exists
  std::string port = "\\\\.\\pipe\\Tavrel";
  bool paused = false;
  Faults<SpoolerOp> faults;
  // Runs after each recorded event, with its text.
  std::function<void(const std::string&)> on_event;

 private:
  friend class MemoryControlledPrinter;
  void record(std::string event) {
    events_.push_back(event);
    if (on_event) on_event(event);
  }
  std::map<std::string, std::vector<PrintJob>> jobs_;
  int lists_ = 0;
  std::vector<std::string> events_;
  int open_handles_ = 0;
};

}  // namespace tavrel::memory
