#pragma once
// Which process holds the product pipe.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace tavrel {

inline constexpr const char* kPipePath = "\\\\.\\pipe\\Tavrel";

// The product pipe's server process id through one probe connection; none
// when the pipe is missing or busy, or the id can't be read (0 never counts).
std::optional<uint32_t> pipe_server_pid(Platform& platform);

// "process <pid>, <image path>" or "process <pid>, its program unknown" for a
// known holder process.
std::string describe_process(uint32_t pid, const std::optional<std::string>& image_path);

// The pipe holder description; probes the pipe once on every call.
std::string describe_pipe_holder(Platform& platform);

}  // namespace tavrel
