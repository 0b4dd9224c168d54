#pragma once
// Control of one printer: pause, resume and its port (the spooler's
// PRINTER_ACCESS_ADMINISTER calls).

#include <memory>
#include <optional>
#include <string>

#include "base/result.h"

namespace tavrel {

// One printer opened for control. Closed (ClosePrinter) when destroyed.
class ControlledPrinter {
 public:
  ControlledPrinter() = default;
  ControlledPrinter(const ControlledPrinter&) = delete;
  ControlledPrinter& operator=(const ControlledPrinter&) = delete;
  virtual ~ControlledPrinter() = default;

  // Pauses the printer (SetPrinterW level 0, PRINTER_CONTROL_PAUSE); the
  // result is ignored by design.
  virtual void pause() = 0;
  // Resumes the printer (PRINTER_CONTROL_RESUME); result ignored.
  virtual void resume() = 0;
  // The printer's port name from its level-5 information; none when it can't
  // be read.
  virtual std::optional<std::string> port_name() = 0;
  // Points the printer at another port, every other level-5 field as read.
  [[nodiscard]] virtual OsStatus set_port(const std::string& port) = 0;
};

class PrinterControl {
 public:
  PrinterControl() = default;
  PrinterControl(const PrinterControl&) = delete;
  PrinterControl& operator=(const PrinterControl&) = delete;
  virtual ~PrinterControl() = default;

  // Opens the named printer with PRINTER_ACCESS_ADMINISTER.
  [[nodiscard]] virtual OsResult<std::unique_ptr<ControlledPrinter>> open(
      const std::string& printer_name) = 0;
};

}  // namespace tavrel
