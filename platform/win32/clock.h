/*
 * Declares the Windows implementation of Clock, which keeps no state of its own between calls.
 */
#pragma once

#include "platform/clock.h"

namespace tavrel::win32 {

class Win32Clock final : public Clock {
 public:
  uint64_t now_filetime() override;
  LocalTime local_now() override;
  void sleep_ms(uint32_t milliseconds) override;
  uint64_t steady_ms() override;
};

}  // namespace tavrel::win32
