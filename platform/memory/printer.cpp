/*
 * Gives out handles that act on one shared MemoryPrinterControl, so each handle sees the port and
 * paused state the others set. The control must outlive its handles, since they keep a reference
 * and write to its trail even when destroyed.
 */
#include "platform/memory/printer.h"

#include "platform/errors.h"

namespace tavrel::memory {

namespace {
constexpr uint32_t kErrorInvalidPrinterName = 1801;
}  // namespace

class MemoryControlledPrinter final : public ControlledPrinter {
 public:
  explicit MemoryControlledPrinter(MemoryPrinterControl& control) : control_(control) {
    ++control_.open_handles_;
  }
  ~MemoryControlledPrinter() override {
    // Lowered before the event is recorded, so an on_event hook sees the handle as already gone.
    --control_.open_handles_;
    control_.record("close");
  }

  void pause() override {
    control_.paused = true;
    control_.record("pause");
  }
  void resume() override {
    control_.paused = false;
    control_.record("resume");
  }
  std::optional<std::string> port_name() override {
    if (control_.faults.take("port_name")) return std::nullopt;
    return control_.port;
  }
  OsStatus set_port(const std::string& port) override {
    // A failed change leaves the old port in place but still shows in the trail.
    if (auto error = control_.faults.take("set_port")) {
      control_.record(concat("port ", port, " failed"));
      return os_failure(*error);
    }
    control_.port = port;
    control_.record(concat("port ", port));
    return {};
  }

 private:
  MemoryPrinterControl& control_;
};

OsResult<std::unique_ptr<ControlledPrinter>> MemoryPrinterControl::open(
    const std::string& printer_name) {
  if (auto error = faults.take("open_printer")) return os_failure(*error);
  if (!exists || printer_name != name) return os_failure(StringFaults::error(kErrorInvalidPrinterName));
  // Made before "open" is recorded, so the hook already sees the handle counted; a refused open
  // leaves no event.
  auto printer = std::make_unique<MemoryControlledPrinter>(*this);
  record("open");
  return printer;
}

}  // namespace tavrel::memory
