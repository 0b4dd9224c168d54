#pragma once
// The process's environment variables and the system folder.

#include <optional>
#include <string>

namespace tavrel {

class Environment {
 public:
  Environment() = default;
  Environment(const Environment&) = delete;
  Environment& operator=(const Environment&) = delete;
  virtual ~Environment() = default;

  // The variable's value (possibly empty); none when it isn't set or can't
  // be read.
  virtual std::optional<std::string> variable(const std::string& name) = 0;

  // The Windows system folder, or "" when it can't be had.
  virtual std::string system_dir() = 0;
};

}  // namespace tavrel
