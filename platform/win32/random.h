/*
 * Declares the Random implementation that draws on Windows' own generator.
 */
#pragma once

#include "platform/random.h"

namespace tavrel::win32 {

class Win32Random final : public Random {
 public:
  OsStatus fill(unsigned char* buffer, size_t size) override;
};

}  // namespace tavrel::win32
