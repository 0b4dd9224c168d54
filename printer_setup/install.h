#pragma once
// The install command: the leftovers removed, the print service registered
// (or brought up to date), started and holding its pipe, the PDF driver
// there, the product port and printer added when missing.

#include "platform/platform.h"
#include "printer_setup/setup.h"

namespace tavrel {

// Ends at its first failure; nothing done before is undone.
CommandResult install(Platform& platform);

}  // namespace tavrel
