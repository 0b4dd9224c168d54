#include "printer_setup/uninstall.h"

#include <string>
#include <vector>

#include "base/text.h"
#include "printer_setup/control.h"
#include "printer_setup/spooler.h"

namespace tavrel {
namespace {

// Purges and deletes the product printer. A printer that is there but can't
// be opened or deleted is said to stay, so that nothing left behind reads as
// "wasn't installed"; only a printer that doesn't exist says nothing.
std::optional<std::string> remove_printer(Platform& platform) {
  auto printer = open_product_printer(platform, kPrinterAllAccess);
  if (!printer) {
    if (printer.error().code == kErrorInvalidPrinterName) return std::nullopt;
    return concat("the printer couldn't be removed (", printer.error().text, ")");
  }
  // Pending jobs go with the printer; whether the purge took is not looked at.
  (void)(*printer)->purge();
  const OsStatus removed = (*printer)->remove();
  if (!removed) return concat("the printer couldn't be removed (", removed.error().text, ")");
  return "the printer was removed";
}

// Deletes the print service's registration; a registration already marked
// for deletion counts as removed. True when it was removed, false when the
// service wasn't there.
Result<bool> remove_print_service(Platform& platform) {
  auto manager = open_scm(platform, kScManagerAllAccess);
  if (!manager) return failure(manager.error());
  // Declared after the manager, so it is closed first.
  std::unique_ptr<Service> service = open_print_service(**manager, kServiceAllAccess);
  if (!service) return false;
  const OsStatus removed = service->remove();
  if (!removed && removed.error().code != kErrorServiceMarkedForDelete) {
    return failure(concat("the service couldn't be removed: ", removed.error().text));
  }
  return true;
}

std::string report_text(const std::vector<std::string>& parts) {
  if (parts.empty()) return "The Tavrel printer wasn't installed.";
  return join(parts, "; ") + ".";
}

}  // namespace

CommandResult uninstall(Platform& platform) {
  std::vector<std::string> parts;
  if (std::optional<std::string> printer = remove_printer(platform)) {
    parts.push_back(std::move(*printer));
  }

  if (port_exists(platform, kProductPort)) {
    const Status removed = remove_port_if_present(platform, kProductPort);
    parts.push_back(removed ? std::string("its port was removed")
                            : concat("its port is left (", removed.error(), ")"));
  }
  (void)remove_port_if_present(platform, kTestPort);

  if (Status stopped = stop_print_service(platform); !stopped) return failed(stopped.error());
  const Result<bool> removed = remove_print_service(platform);
  if (!removed) return failed(removed.error());
  if (*removed) parts.push_back("the Tavrel Print Service was removed");

  remove_old_port_monitor(platform);
  return succeeded(report_text(parts));
}

CommandResult stop(Platform& platform) {
  if (Status stopped = stop_print_service(platform); !stopped) return failed(stopped.error());
  return succeeded("The Tavrel Print Service is stopped.");
}

}  // namespace tavrel
