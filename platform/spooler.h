#pragma once
// The print spooler: a printer's job list, and one printer opened for
// control (pause, resume and its port).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace tavrel {

// One job of a printer, in the spooler's order.
struct PrintJob {
  std::string user_name;
  std::string sid;  // always "": the job list gives no SID
  std::string document_title;
  uint32_t job_id = 0;
  bool printing = false;  // JOB_STATUS_PRINTING
};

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

class Spooler {
 public:
  Spooler() = default;
  Spooler(const Spooler&) = delete;
  Spooler& operator=(const Spooler&) = delete;
  virtual ~Spooler() = default;

  // The first `max_jobs` jobs of the printer; empty on any failure.
  virtual std::vector<PrintJob> list_jobs(const std::string& printer, uint32_t max_jobs) = 0;

  // Opens the named printer with PRINTER_ACCESS_ADMINISTER.
  [[nodiscard]] virtual OsResult<std::unique_ptr<ControlledPrinter>> open_printer(
      const std::string& printer_name) = 0;
};

}  // namespace tavrel
