/*
 * Creates the server end of a named pipe and reaches existing pipes as a client. Servers belong to
 * the caller, while client handles don't outlast the call.
 */
#pragma once

#include "platform/pipes.h"

namespace tavrel::win32 {

class Win32Pipes final : public Pipes {
 public:
  OsResult<std::unique_ptr<PipeServer>> create_server(
      const std::string& pipe_path, const std::optional<std::string>& sddl) override;
  std::optional<uint32_t> probe_server_pid(const std::string& pipe_path,
                                           uint32_t client_flags) override;
  void knock(const std::string& pipe_path, uint32_t client_flags) override;
};

}  // namespace tavrel::win32
