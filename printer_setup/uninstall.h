#pragma once
// The commands that take the system back: uninstall (the printer, its port,
// the test port, the print service and the old port monitor, in that order)
// and stop.

#include "platform/platform.h"
#include "printer_setup/setup.h"

namespace tavrel {

// Removes what install made and says what it removed, or "The Tavrel printer
// wasn't installed." when there was nothing. A printer or port that stays is
// reported inside the success text; the service that won't stop or go ends
// it with a failure, the parts gathered before unshown.
CommandResult uninstall(Platform& platform);

// Stops the print service and waits until it has stopped: "The Tavrel Print
// Service is stopped." or stop_print_service's failure text.
CommandResult stop(Platform& platform);

}  // namespace tavrel
