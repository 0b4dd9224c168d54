#pragma once
// Named pipes kept in memory.

#include <map>

#include "platform/memory/faults.h"
#include "platform/memory/path.h"
#include "platform/pipes.h"

namespace tavrel::memory {

class MemoryPipes final : public Pipes {
 public:
  std::optional<uint32_t> probe_server_pid(const std::string& pipe_path) override {
    ++probes_;
    if (faults.take("probe")) return std::nullopt;
    const auto it = servers_.find(path_key(pipe_path));
    if (it == servers_.end() || it->second.busy) return std::nullopt;
    return it->second.pid;
  }

  // A pipe served by `pid`; a busy one has its only instance taken.
  void serve(const std::string& pipe_path, uint32_t pid, bool busy = false) {
    servers_[path_key(pipe_path)] = Server{pid, busy};
  }
  int probes() const { return probes_; }

  Faults faults;

 private:
  struct Server {
    uint32_t pid;
    bool busy;
  };
  std::map<std::string, Server> servers_;
  int probes_ = 0;
};

}  // namespace tavrel::memory
