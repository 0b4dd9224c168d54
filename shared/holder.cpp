/*
 * Describes the process that serves the product pipe: one probe gives its id, the id gives its
 * program, and where either can't be had the text says so.
 */
#include "shared/holder.h"

#include "base/text.h"

namespace tavrel {

std::optional<uint32_t> pipe_server_pid(Platform& platform) {
  const std::optional<uint32_t> pid =
      platform.pipes->probe_server_pid(kPipePath, kPipeClientIdentifyOnly);
  // Turned into none here, so describe_pipe_holder needs a single test.
  if (pid && *pid == 0) return std::nullopt;
  return pid;
}

std::string describe_process(uint32_t pid, const std::optional<std::string>& image_path) {
  return concat("process ", pid, ", ", image_path ? *image_path : "its program unknown");
}

std::string describe_pipe_holder(Platform& platform) {
  const std::optional<uint32_t> pid = pipe_server_pid(platform);
  if (!pid) return "which program couldn't be told";
  return describe_process(*pid, platform.processes->image_path(*pid));
}

}  // namespace tavrel
