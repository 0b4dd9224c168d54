#pragma once
// An event log that records every event it is given, for tests, with
// failures on demand.

#include <mutex>
#include <vector>

#include "platform/eventlog.h"
#include "platform/memory/faults.h"

namespace tavrel::memory {

enum class EventLogOp { kReport };

class MemoryEventLog final : public EventLog {
 public:
  OsStatus report(const EventReport& event) override {
    std::lock_guard lock(mutex_);
    if (auto error = faults.take(EventLogOp::kReport)) return os_failure(*error);
    events_.push_back(event);
    return {};
  }

  // The events written so far, in order.
  std::vector<EventReport> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  // The texts of the events written so far, in order.
  std::vector<std::string> texts() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const EventReport& event : events_) out.push_back(event.text);
    return out;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
  }

  Faults<EventLogOp> faults;

 private:
  mutable std::mutex mutex_;
  std::vector<EventReport> events_;
};

}  // namespace tavrel::memory
