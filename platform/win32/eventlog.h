/*
 * Declares the EventLog implementation that reports to the Windows event log.
 */
#pragma once

#include "platform/eventlog.h"

namespace tavrel::win32 {

class Win32EventLog final : public EventLog {
 public:
  OsStatus report(const EventReport& event) override;
};

}  // namespace tavrel::win32
