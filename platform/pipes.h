#pragma once
// Named pipes.

#include <cstdint>
#include <optional>
#include <string>

namespace tavrel {

class Pipes {
 public:
  Pipes() = default;
  Pipes(const Pipes&) = delete;
  Pipes& operator=(const Pipes&) = delete;
  virtual ~Pipes() = default;

  // The pipe probe: one client connection that only reads the server's
  // process id. No wait, no retry: a missing pipe and a busy one both give none.
  virtual std::optional<uint32_t> probe_server_pid(const std::string& pipe_path) = 0;
};

}  // namespace tavrel
