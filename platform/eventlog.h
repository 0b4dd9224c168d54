#pragma once
// The Windows event log on the local computer.

#include <cstdint>
#include <string>

#include "base/result.h"

namespace tavrel {

// Event types as the event log defines them.
inline constexpr uint16_t kEventWarningType = 0x0002;  // EVENTLOG_WARNING_TYPE

// One event with one insertion string, no user SID and no raw data.
struct EventReport {
  std::string source;  // event source name on the local computer
  uint16_t type = kEventWarningType;
  uint16_t category = 0;
  uint32_t id = 0;
  std::string text;  // the only insertion string
};

class EventLog {
 public:
  EventLog() = default;
  EventLog(const EventLog&) = delete;
  EventLog& operator=(const EventLog&) = delete;
  virtual ~EventLog() = default;

  // Writes one event: registers the source, reports, deregisters. Nothing is
  // held between calls.
  [[nodiscard]] virtual OsStatus report(const EventReport& event) = 0;
};

}  // namespace tavrel
