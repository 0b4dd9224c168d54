#include "platform/memory/spooler.h"

#include "platform/errors.h"

namespace tavrel::memory {

namespace {
constexpr uint32_t kErrorInvalidPrinterName = 1801;
}  // namespace

class MemoryControlledPrinter final : public ControlledPrinter {
 public:
  explicit MemoryControlledPrinter(MemorySpooler& spooler) : spooler_(spooler) {
    ++spooler_.open_handles_;
  }
  ~MemoryControlledPrinter() override {
    --spooler_.open_handles_;
    spooler_.record("close");
  }

  void pause() override {
    spooler_.paused = true;
    spooler_.record("pause");
  }
  void resume() override {
    spooler_.paused = false;
    spooler_.record("resume");
  }
  std::optional<std::string> port_name() override {
    if (spooler_.faults.take(SpoolerOp::kPortName)) return std::nullopt;
    return spooler_.port;
  }
  OsStatus set_port(const std::string& port) override {
    if (auto error = spooler_.faults.take(SpoolerOp::kSetPort)) {
      spooler_.record(concat("port ", port, " failed"));
      return os_failure(*error);
    }
    spooler_.port = port;
    spooler_.record(concat("port ", port));
    return {};
  }

 private:
  MemorySpooler& spooler_;
};

OsResult<std::unique_ptr<ControlledPrinter>> MemorySpooler::open_printer(
    const std::string& printer_name) {
  if (auto error = faults.take(SpoolerOp::kOpenPrinter)) return os_failure(*error);
  if (!exists || printer_name != name) return os_failure(memory_error(kErrorInvalidPrinterName));
  auto printer = std::make_unique<MemoryControlledPrinter>(*this);
  record("open");
  return printer;
}

std::vector<PrintJob> MemorySpooler::list_jobs(const std::string& printer, uint32_t max_jobs) {
  ++lists_;
  if (on_list) on_list();
  if (faults.take(SpoolerOp::kListJobs)) return {};
  const auto it = jobs_.find(path_key(printer));
  if (it == jobs_.end()) return {};
  std::vector<PrintJob> out = it->second;
  if (out.size() > max_jobs) out.resize(max_jobs);
  return out;
}

}  // namespace tavrel::memory
