#pragma once
// Named pipes kept in memory. A test queues the connections a server will
// see; each connection is a script of reads.

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/identity.h"
#include "platform/memory/faults.h"
#include "platform/memory/path.h"
#include "platform/pipes.h"

namespace tavrel::memory {

// The calls a test can make fail.
enum class PipesOp { kCreateServer, kProbeServerPid, kRead };

// One client connection as the server sees it.
struct PipeConnection {
  // One read: `size` bytes of `fill`, or the error that ends the reading.
  struct Read {
    size_t size = 0;
    unsigned char fill = 'x';
    std::optional<uint32_t> error;
  };
  std::optional<uint32_t> client_pid;     // none: GetNamedPipeClientProcessId fails
  std::vector<Read> reads;                // after the last one, reads give 0
  std::optional<uint32_t> connect_error;  // e.g. kErrorPipeConnected
  std::optional<uint32_t> impersonate_error;
  std::optional<TokenAccount> client_user;  // who acting as the client is; none: no account
  std::function<void()> on_connect;         // runs when the server accepts it
};

class MemoryPipes;

class MemoryPipeServer final : public PipeServer {
 public:
  MemoryPipeServer(MemoryPipes& pipes, std::string key) : pipes_(pipes), key_(std::move(key)) {}
  ~MemoryPipeServer() override;

  OsStatus connect() override;
  void disconnect() override;
  OsResult<size_t> read(void* buffer, size_t size) override;
  OsResult<uint32_t> client_pid() override;
  void* handle() const override { return nullptr; }

  uint64_t bytes_read() const { return bytes_read_; }
  // Who acting as the connected client makes the thread (none: an account
  // that can't be looked up), or the error that acting as it gives.
  OsResult<std::optional<TokenAccount>> client_identity() const;

 private:
  MemoryPipes& pipes_;
  std::string key_;
  std::optional<PipeConnection> current_;
  size_t next_read_ = 0;
  size_t offset_in_read_ = 0;
  uint64_t bytes_read_ = 0;
};

class MemoryPipes final : public Pipes {
 public:
  OsResult<std::unique_ptr<PipeServer>> create_server(
      const std::string& pipe_path, const std::optional<std::string>& sddl) override {
    ++creates_;
    if (auto error = faults.take(PipesOp::kCreateServer)) return os_failure(*error);
    const std::string key = path_key(pipe_path);
    if (servers_.count(key) != 0) return os_failure(memory_error(kErrorAccessDenied));
    last_sddl = sddl;
    servers_[key] = Server{current_pid, false};
    ++open_servers_;
    return std::make_unique<MemoryPipeServer>(*this, key);
  }

  std::optional<uint32_t> probe_server_pid(const std::string& pipe_path,
                                           uint32_t client_flags) override {
    ++probes_;
    client_flags_.push_back(client_flags);
    if (faults.take(PipesOp::kProbeServerPid)) return std::nullopt;
    const auto it = servers_.find(path_key(pipe_path));
    if (it == servers_.end() || it->second.busy) return std::nullopt;
    return it->second.pid;
  }

  void knock(const std::string& pipe_path, uint32_t client_flags) override {
    ++knocks_;
    client_flags_.push_back(client_flags);
    if (on_knock) on_knock(pipe_path);
  }

  // A pipe served by another process `pid`; a busy one has its only
  // instance taken.
  void serve(const std::string& pipe_path, uint32_t pid, bool busy = false) {
    servers_[path_key(pipe_path)] = Server{pid, busy};
  }
  void stop_serving(const std::string& pipe_path) { servers_.erase(path_key(pipe_path)); }

  // Queues a connection for the next connect() of the server of this name.
  void queue(const std::string& pipe_path, PipeConnection connection) {
    queued_[path_key(pipe_path)].push_back(std::move(connection));
  }

  int probes() const { return probes_; }
  int knocks() const { return knocks_; }
  int creates() const { return creates_; }
  // The flags of every client-side open (probes and knocks), in order.
  const std::vector<uint32_t>& client_flags() const { return client_flags_; }
  int open_servers() const { return open_servers_; }

  Faults<PipesOp> faults;
  uint32_t current_pid = 4242;                       // the id a made server shows
  std::optional<std::string> last_sddl;              // as given to the last creation
  std::function<void(const std::string&)> on_knock;  // e.g. to end a pending connect
  std::function<void()> on_empty_connect;  // a connect with nothing queued: the test decides

 private:
  friend class MemoryPipeServer;
  struct Server {
    uint32_t pid;
    bool busy;
  };
  std::map<std::string, Server> servers_;
  std::map<std::string, std::deque<PipeConnection>> queued_;
  std::vector<uint32_t> client_flags_;
  int probes_ = 0;
  int knocks_ = 0;
  int creates_ = 0;
  int open_servers_ = 0;
};

}  // namespace tavrel::memory
