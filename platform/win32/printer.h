/*
 * Opens a printer by name; the returned object owns the printer's handle.
 */
#pragma once

#include "platform/printer.h"

namespace tavrel::win32 {

class Win32PrinterControl final : public PrinterControl {
 public:
  OsResult<std::unique_ptr<ControlledPrinter>> open(const std::string& printer_name) override;
};

}  // namespace tavrel::win32
