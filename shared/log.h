#pragma once
// The print service's log file (in its spool folder) and event-log warnings.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/platform.h"
#include "shared/spool.h"

namespace tavrel {

// The event source of every warning event.
inline constexpr std::string_view kEventSource = "TavrelPrint";
inline constexpr uint32_t kEventId = 1;
// printer.log is renamed to printer.old.log when larger than this.
inline constexpr uint64_t kLogRotateSize = 1'048'576;

// Appends one stamped line to printer.log in the spool folder (or sends it
// where the spool folder's state says). Never fails outward.
void log_message(Platform& platform, std::string_view text);
// The same with the given cache (tests).
void log_message(Platform& platform, SpoolFolderCache& cache, std::string_view text);

// One warning event in the Application log from the source "TavrelPrint".
// Never fails outward.
void report_event(Platform& platform, std::string_view text);

// "yyyy-mm-dd hh:mm:ss <text>\r\n".
std::string log_line(const LocalTime& time, std::string_view text);

}  // namespace tavrel
