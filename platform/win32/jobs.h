/*
 * Lists a printer's jobs through the PrinterJobs interface, keeping no state.
 */
#pragma once

#include "platform/jobs.h"

namespace tavrel::win32 {

class Win32PrinterJobs final : public PrinterJobs {
 public:
  std::vector<PrintJob> list(const std::string& printer, uint32_t max_jobs) override;
};

}  // namespace tavrel::win32
