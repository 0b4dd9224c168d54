#pragma once
// The launcher's course: choose the version, run its tavrel-cli.exe with the
// launcher's own arguments, and end with its exit code.

#include <cstdint>
#include <functional>
#include <string>

#include "platform/platform.h"

namespace tavrel {

// The child's exit code read as signed and clamped to 0..255.
int launcher_exit_code(uint32_t child_code);

// Runs the launcher; gives its exit code. Each failure is one "tavrel: " line
// handed to `report` (without its line end) and exit code 1.
int run_launcher(Platform& platform, const std::function<void(const std::string&)>& report);

}  // namespace tavrel
