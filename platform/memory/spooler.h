#pragma once
// The print spooler kept in memory: printers by name with their port, paused
// state and job lists, the ports, drivers and monitors it lists, a trail of
// every call, open printers counted, and failures on demand.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/memory/faults.h"
#include "platform/spooler.h"

namespace tavrel::memory {

// The calls of the spooler and of its opened printers that a test can make fail.
enum class SpoolerOp {
  kListJobs,
  kPortNames,
  kDriverNames,
  kMonitorNames,
  kDeleteMonitor,
  kOpenPrinter,
  kPortName,
  kSetPort,
  kPurge,
  kRemove,
};

struct MemoryPrinter {
  std::string name;
  std::string driver;
  std::string port;
  std::string comment;
  bool paused = false;
  int pending_jobs = 0;
};

inline constexpr const char* kMemoryPrinterName = "Tavrel";
inline constexpr const char* kMemoryPrinterPort = "\\\\.\\pipe\\Tavrel";

class MemorySpooler final : public Spooler {
 public:
  std::vector<PrintJob> list_jobs(const std::string& printer, uint32_t max_jobs) override;
  OsResult<std::vector<std::string>> port_names() override;
  OsResult<std::vector<std::string>> driver_names() override;
  OsResult<std::vector<std::string>> monitor_names() override;
  OsStatus delete_monitor(const std::string& name) override;
  OsResult<std::unique_ptr<Printer>> open_printer(const std::string& name,
                                                  uint32_t access) override;

  // The product printer on the product pipe is there at first (what the print
  // service finds once installed); Windows' own local ports and monitor.
  std::vector<MemoryPrinter> printers{{kMemoryPrinterName, "", kMemoryPrinterPort}};
  std::vector<std::string> ports{"COM1:", "FILE:", "LPT1:"};
  std::vector<std::string> drivers;
  std::vector<std::string> monitors{"Local Port"};

  // The printer named so (ASCII case ignored, as the spooler does); null when
  // there is none.
  MemoryPrinter* printer(const std::string& name);
  // The product printer; there must be one.
  MemoryPrinter& product_printer();
  bool has_port(const std::string& name) const;

  // Job lists.
  void set_jobs(const std::string& printer, std::vector<PrintJob> jobs);
  int lists() const { return lists_; }
  std::function<void()> on_list;  // runs at every job listing (e.g. to fail inside it)

  // The trail: "ports", "drivers", "monitors", "delete monitor <name>",
  // "open <name> <access>", "pause <name>", "resume <name>", "port <name>
  // <port>", "purge <name>", "delete <name>", "close <name>"; a call that
  // failed ends in " failed".
  const std::vector<std::string>& events() const { return events_; }
  void clear_events() { events_.clear(); }
  int open_printers() const { return open_printers_; }

  Faults<SpoolerOp> faults;
  // Runs as each event is recorded, with its text.
  std::function<void(const std::string&)> on_event;

 private:
  friend class MemorySpoolerPrinter;
  void record(std::string event) {
    events_.push_back(event);
    if (on_event) on_event(event);
  }
  OsResult<std::vector<std::string>> listing(SpoolerOp op, const char* what,
                                             const std::vector<std::string>& names);

  std::map<std::string, std::vector<PrintJob>> jobs_;
  int lists_ = 0;
  std::vector<std::string> events_;
  int open_printers_ = 0;
};

}  // namespace tavrel::memory
