#pragma once

#include "platform/pipes.h"

namespace tavrel::win32 {

class Win32Pipes final : public Pipes {
 public:
  std::optional<uint32_t> probe_server_pid(const std::string& pipe_path) override;
};

}  // namespace tavrel::win32
