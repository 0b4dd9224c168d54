/*
 * Declares the Registry implementation for machine-wide string values; none stands for every
 * failure.
 */
#pragma once

#include "platform/registry.h"

namespace tavrel::win32 {

class Win32Registry final : public Registry {
 public:
  std::optional<std::string> machine_string(const std::string& subkey,
                                            const std::string& value) override;
};

}  // namespace tavrel::win32
