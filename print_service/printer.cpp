/*
 * Moves the printer between two states: paused on "FILE:", and running on the product pipe.
 * hold_printer and restore_printer mirror each other, each opening the printer anew and changing
 * the port only if it is the one the other leaves behind.
 */
#include "print_service/printer.h"

#include "base/text.h"
#include "shared/holder.h"
#include "shared/log.h"

namespace tavrel {

std::unique_ptr<Printer> open_printer_for_control(Platform& platform) {
  auto printer = platform.spooler->open_printer(kPrinterName, kPrinterAccessAdminister);
  if (!printer) return nullptr;
  return std::move(*printer);
}

void hold_printer(Platform& platform) {
  std::unique_ptr<Printer> printer = open_printer_for_control(platform);
  if (!printer) return;
  // Pausing comes before the port is looked at, so the printer is paused even when its port is
  // unreadable or a different one.
  printer->pause();
  // Port names compare ASCII case-insensitively.
  const std::optional<std::string> port = printer->port_name();
  if (!port || !equal_ignoring_ascii_case(*port, kPipePath)) return;
  if (auto changed = printer->set_port(kFilePort); !changed) {
    log_message(platform,
                concat("the ", kPrinterName,
                       " printer couldn't be set to print to a file: ", changed.error().text));
  }
}

void restore_printer(Platform& platform) {
  std::unique_ptr<Printer> printer = open_printer_for_control(platform);
  if (!printer) return;
  const std::optional<std::string> port = printer->port_name();
  // Any other port is left as it is, and the printer is still resumed.
  if (port && equal_ignoring_ascii_case(*port, kFilePort)) {
    if (auto changed = printer->set_port(kPipePath); !changed) {
      log_message(platform, concat("the ", kPrinterName, " printer couldn't be set back to ",
                                   kPipePath, ": ", changed.error().text));
      return;  // stays paused on "FILE:" until a later start switches it back
    }
  }
  printer->resume();
}

}  // namespace tavrel
