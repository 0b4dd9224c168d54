#pragma once
// The print spooler as the setup program uses it: the names of its ports,
// drivers and monitors, monitor deletion, and a printer opened with some
// access to purge or delete it.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"

namespace tavrel {

inline constexpr uint32_t kPrinterAllAccess = 0xF000C;
inline constexpr uint32_t kErrorInvalidPrinterName = 1801;

// A printer opened through the spooler. Closed (ClosePrinter) when this goes.
class SpoolerPrinter {
 public:
  SpoolerPrinter() = default;
  SpoolerPrinter(const SpoolerPrinter&) = delete;
  SpoolerPrinter& operator=(const SpoolerPrinter&) = delete;
  virtual ~SpoolerPrinter() = default;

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

  // The names of a level-1 listing of the local machine, in its order:
  // EnumPortsW, EnumPrinterDriversW (default environment), EnumMonitorsW.
  [[nodiscard]] virtual OsResult<std::vector<std::string>> port_names() = 0;
  [[nodiscard]] virtual OsResult<std::vector<std::string>> driver_names() = 0;
  [[nodiscard]] virtual OsResult<std::vector<std::string>> monitor_names() = 0;

  // DeleteMonitorW on the local machine, default environment.
  [[nodiscard]] virtual OsStatus delete_monitor(const std::string& name) = 0;

  // OpenPrinterW; access 0 opens it without defaults (a null pointer),
  // anything else asks for that access in its defaults.
  [[nodiscard]] virtual OsResult<std::unique_ptr<SpoolerPrinter>> open_printer(
      const std::string& name, uint32_t access) = 0;
};

}  // namespace tavrel
