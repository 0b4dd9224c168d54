#pragma once

#include "platform/spooler.h"

namespace tavrel::win32 {

class Win32Spooler final : public Spooler {
 public:
  std::vector<PrintJob> list_jobs(const std::string& printer, uint32_t max_jobs) override;
  OsResult<std::unique_ptr<ControlledPrinter>> open_printer(
      const std::string& printer_name) override;
};

}  // namespace tavrel::win32
