#pragma once
// Named pipes: the product pipe's server end, and client-side opens.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/result.h"
#include "platform/errors.h"

namespace tavrel {

// The server end of a named pipe with one instance. Closed when destroyed.
class PipeServer {
 public:
  PipeServer() = default;
  PipeServer(const PipeServer&) = delete;
  PipeServer& operator=(const PipeServer&) = delete;
  virtual ~PipeServer() = default;

  // Waits for a client (ConnectNamedPipe without overlapped I/O). Fails with
  // kErrorPipeConnected when a client opened the pipe before the wait.
  [[nodiscard]] virtual OsStatus connect() = 0;
  // Ends the current connection (DisconnectNamedPipe); result ignored.
  virtual void disconnect() = 0;
  // Reads up to `size` bytes from the connected client; 0 or a failure when
  // the client has closed its end.
  [[nodiscard]] virtual OsResult<size_t> read(void* buffer, size_t size) = 0;
  // The connected client's process id (GetNamedPipeClientProcessId).
  [[nodiscard]] virtual OsResult<uint32_t> client_pid() = 0;
  // The pipe's Windows handle, for the Win32 areas (acting as the client is
  // the Identity area's); null for a pipe that exists only in memory.
  virtual void* handle() const = 0;
};

// The flags of every client-side open of a pipe that another program may
// serve: SECURITY_SQOS_PRESENT (0x100000) with SECURITY_IDENTIFICATION
// (0x10000), so that the server can tell who opened it but never act as us.
inline constexpr uint32_t kPipeClientIdentifyOnly = 0x00110000;

class Pipes {
 public:
  Pipes() = default;
  Pipes(const Pipes&) = delete;
  Pipes& operator=(const Pipes&) = delete;
  virtual ~Pipes() = default;

  // Makes the first and only instance of an inbound byte pipe that rejects
  // remote clients, with a 64 KiB input buffer and the given security
  // descriptor (none: the system's default for pipes).
  [[nodiscard]] virtual OsResult<std::unique_ptr<PipeServer>> create_server(
      const std::string& pipe_path, const std::optional<std::string>& sddl) = 0;

  // The pipe probe: one client connection that only reads the server's
  // process id. No wait, no retry: a missing pipe and a busy one both give
  // none. `client_flags` are the open's flags and attributes.
  virtual std::optional<uint32_t> probe_server_pid(const std::string& pipe_path,
                                                   uint32_t client_flags) = 0;

  // Opens the pipe as a writing client with `client_flags` and closes it at
  // once (the stop wake-up); failures are ignored.
  virtual void knock(const std::string& pipe_path, uint32_t client_flags) = 0;
};

}  // namespace tavrel
