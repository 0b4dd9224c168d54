#pragma once
// The product printer follows the product pipe: paused and printing to
// "FILE:" while the service does not hold the pipe, back on the pipe and
// resumed once it does.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "print_service/owner.h"  // kPrinterName

namespace tavrel {

inline constexpr const char* kFilePort = "FILE:";

// The product printer opened for pausing, resuming and changing its port;
// none when it can't be opened (not installed, no rights).
std::unique_ptr<Printer> open_printer_for_control(Platform& platform);

// Pauses the product printer and switches a port that is the product pipe's
// path to "FILE:". Does nothing when the printer can't be opened; logs a port
// change that fails.
void hold_printer(Platform& platform);

// Switches a "FILE:" port back to the product pipe and resumes the printer;
// when switching back fails it logs why and leaves the printer paused. Does
// nothing when the printer can't be opened.
void restore_printer(Platform& platform);

}  // namespace tavrel
