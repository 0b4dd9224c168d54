#include "platform/win32/pipes.h"

#include "platform/win32/error.h"
#include "platform/win32/handles.h"

namespace tavrel::win32 {

std::optional<uint32_t> Win32Pipes::probe_server_pid(const std::string& pipe_path) {
  FileHandle pipe(CreateFileW(wide(pipe_path).c_str(), FILE_READ_ATTRIBUTES, /*share=*/0,
                              /*security=*/nullptr, OPEN_EXISTING, /*flags=*/0,
                              /*template=*/nullptr));
  if (!pipe) return std::nullopt;
  ULONG pid = 0;
  if (!GetNamedPipeServerProcessId(pipe.get(), &pid) || pid == 0) return std::nullopt;
  return pid;
}

}  // namespace tavrel::win32
