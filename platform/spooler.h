#pragma once
// The print spooler: a printer's job list; the names of its ports, drivers
// and monitors, and monitor deletion; one printer opened with some access to
// pause, resume, re-point, purge or delete it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace tavrel {

// Printer access rights as Windows defines them.
inline constexpr uint32_t kPrinterAccessAdminister = 0x4;
inline constexpr uint32_t kPrinterAllAccess = 0xF000C;
inline constexpr uint32_t kErrorInvalidPrinterName = 1801;

// One job of a printer, in the spooler's order.
struct PrintJob {
  std::string user_name;
  std::string sid;  // always "": the job list gives no SID
  std::string document_title;
  uint32_t job_id = 0;
  bool printing = false;  // JOB_STATUS_PRINTING
};

// One opened printer. Closed (ClosePrinter) when destroyed.
class Printer {
 public:
  Printer() = default;
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;
  virtual ~Printer() = default;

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
  // Throws its pending jobs away (SetPrinterW level 0, PRINTER_CONTROL_PURGE).
  [[nodiscard]] virtual OsStatus purge() = 0;
  // DeletePrinter.
  [[nodiscard]] virtual OsStatus remove() = 0;
};

class Spooler {
 public:
  Spooler() = default;
  Spooler(const Spooler&) = delete;
  Spooler& operator=(const Spooler&) = delete;
  virtual ~Spooler() = default;

  // The first `max_jobs` jobs of the printer; empty on any failure.
  virtual std::vector<PrintJob> list_jobs(const std::string& printer, uint32_t max_jobs) = 0;

  // The names of a level-1 listing of the local machine, in its order:
  // EnumPortsW, EnumPrinterDriversW (default environment), EnumMonitorsW.
  [[nodiscard]] virtual OsResult<std::vector<std::string>> port_names() = 0;
  [[nodiscard]] virtual OsResult<std::vector<std::string>> driver_names() = 0;
  [[nodiscard]] virtual OsResult<std::vector<std::string>> monitor_names() = 0;

  // DeleteMonitorW on the local machine, default environment.
  [[nodiscard]] virtual OsStatus delete_monitor(const std::string& name) = 0;

  // OpenPrinterW; access 0 opens it without defaults (a null pointer),
  // anything else asks for that access in its defaults.
  [[nodiscard]] virtual OsResult<std::unique_ptr<Printer>> open_printer(const std::string& name,
                                                                        uint32_t access) = 0;
};

}  // namespace tavrel
