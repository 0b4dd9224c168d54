#pragma once
// A printer kept in memory: its port and paused state, a trail of every
// control call, and failures on demand ("open_printer", "port_name",
// "set_port").

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/memory/faults.h"
#include "platform/printer.h"

namespace tavrel::memory {

class MemoryPrinterControl final : public PrinterControl {
 public:
  OsResult<std::unique_ptr<ControlledPrinter>> open(const std::string& printer_name) override;

  // The trail: "open", "pause", "resume", "port <name>", "close", in order
  // (a failed port change is recorded as "port <name> failed").
  const std::vector<std::string>& events() const { return events_; }
  void clear_events() { events_.clear(); }
  int open_handles() const { return open_handles_; }

  bool exists = true;           // false: no printer of that name
  std::string name = "Tavrel";  // the printer that exists
  std::string port = "\\\\.\\pipe\\Tavrel";
  bool paused = false;
  StringFaults faults;
  // Runs after each recorded event, with its text.
  std::function<void(const std::string&)> on_event;

 private:
  friend class MemoryControlledPrinter;
  void record(std::string event) {
    events_.push_back(event);
    if (on_event) on_event(event);
  }
  std::vector<std::string> events_;
  int open_handles_ = 0;
};

}  // namespace tavrel::memory
