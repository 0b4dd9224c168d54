#include "print_service/printer.h"

#include "base/text.h"
#include "shared/log.h"
#include "shared/holder.h"

namespace tavrel {
namespace {

}  // namespace

bool same_port(std::string_view a, std::string_view b) { return equal_ignoring_ascii_case(a, b); }

std::unique_ptr<ControlledPrinter> open_printer_for_control(Platform& platform) {
  auto printer = platform.spooler->open_printer(kPrinterName);
  if (!printer) return nullptr;
  return std::move(*printer);
}

std::optional<std::string> printer_port_name(ControlledPrinter& printer) {
  return printer.port_name();
}

OsStatus set_printer_port(ControlledPrinter& printer, const std::string& port) {
  return printer.set_port(port);
}

void hold_printer(Platform& platform) {
  std::unique_ptr<ControlledPrinter> printer = open_printer_for_control(platform);
  if (!printer) return;
  printer->pause();
  const std::optional<std::string> port = printer_port_name(*printer);
  if (!port || !same_port(*port, kPipePath)) return;
  if (auto changed = set_printer_port(*printer, kFilePort); !changed) {
    log_message(platform,
                concat("the ", kPrinterName,
                       " printer couldn't be set to print to a file: ", changed.error().text));
  }
}

void restore_printer(Platform& platform) {
  std::unique_ptr<ControlledPrinter> printer = open_printer_for_control(platform);
  if (!printer) return;
  const std::optional<std::string> port = printer_port_name(*printer);
  if (port && same_port(*port, kFilePort)) {
    if (auto changed = set_printer_port(*printer, kPipePath); !changed) {
      log_message(platform, concat("the ", kPrinterName, " printer couldn't be set back to ",
                                   kPipePath, ": ", changed.error().text));
      return;  // stays paused on "FILE:" until a later start switches it back
    }
  }
  printer->resume();
}

}  // namespace tavrel
