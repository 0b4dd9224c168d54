#pragma once
// The print service's log file and event-log warnings, and its private spool
// folder (where the log file lives).

#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace tavrel {

// Appends one stamped line to printer.log in the spool folder (or sends it
// where the spool folder's state says). Never fails outward.
void log_message(Platform& platform, std::string_view text);

// One warning event in the Application log from the source "TavrelPrint".
// Never fails outward.
void report_event(Platform& platform, std::string_view text);

// The private spool folder, or none when no folder only SYSTEM and
// Administrators can use could be had.
std::optional<std::string> spool_folder(Platform& platform);

}  // namespace tavrel
