/*
 * Declares the Environment implementation that reads Windows environment variables and the system
 * folder.
 */
#pragma once

#include "platform/environment.h"

namespace tavrel::win32 {

class Win32Environment final : public Environment {
 public:
  std::optional<std::string> variable(const std::string& name) override;
  std::string system_dir() override;
};

}  // namespace tavrel::win32
