#pragma once

#include <windows.h>
#include <winspool.h>

#include <string>
#include <vector>

#include "platform/spooler.h"

namespace tavrel::win32 {

// The names of a level-1 spooler listing: each record's one field points at
// its name (null gives ""), in the listing's order. PORT_INFO_1W,
// DRIVER_INFO_1W and MONITOR_INFO_1W all have this form.
std::vector<std::string> winspool_names(const void* records, DWORD count);

class Win32Spooler final : public Spooler {
 public:
  std::vector<PrintJob> list_jobs(const std::string& printer, uint32_t max_jobs) override;
  OsResult<std::vector<std::string>> port_names() override;
  OsResult<std::vector<std::string>> driver_names() override;
  OsResult<std::vector<std::string>> monitor_names() override;
  OsStatus delete_monitor(const std::string& name) override;
  OsResult<std::unique_ptr<Printer>> open_printer(const std::string& name,
                                                  uint32_t access) override;
};

}  // namespace tavrel::win32
