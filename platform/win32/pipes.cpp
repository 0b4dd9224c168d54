/*
 * Serves one-way byte pipes to one client at a time, and looks at such pipes from the client's
 * side. create_server passes its new handle to a Win32PipeServer, which waits in connect, reads,
 * and closes the handle when destroyed. The probe and the knock open the path as a client and
 * close it again before they return.
 */
#include "platform/win32/pipes.h"

#include <windows.h>
#include <sddl.h>

#include "platform/win32/error.h"
#include "platform/win32/handles.h"

namespace tavrel::win32 {
namespace {

constexpr DWORD kInputBufferBytes = 65536;
static_assert(kPipeClientIdentifyOnly == (SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION));

class Win32PipeServer final : public PipeServer {
 public:
  explicit Win32PipeServer(FileHandle pipe) : pipe_(std::move(pipe)) {}

  OsStatus connect() override {
    // With no overlapped structure this blocks until a client arrives. A client that got in
    // between creation and this call makes it return zero with ERROR_PIPE_CONNECTED, which the
    // caller receives as a failure with that code.
    if (ConnectNamedPipe(pipe_.get(), /*overlapped=*/nullptr)) return {};
    return os_failure(last_os_error());
  }

  void disconnect() override { DisconnectNamedPipe(pipe_.get()); }

  OsResult<size_t> read(void* buffer, size_t size) override {
    DWORD got = 0;
    // ReadFile counts in a DWORD, so a larger request is cut rather than wrapped: 4294967296 would
    // wrap to 0, but asks for 4294967295.
    const DWORD ask = size > MAXDWORD ? MAXDWORD : static_cast<DWORD>(size);
    if (!ReadFile(pipe_.get(), buffer, ask, &got, /*overlapped=*/nullptr)) {
      return os_failure(last_os_error());
    }
    return got;
  }

  OsResult<uint32_t> client_pid() override {
    ULONG pid = 0;
    if (!GetNamedPipeClientProcessId(pipe_.get(), &pid)) return os_failure(last_os_error());
    return pid;
  }

  void* handle() const override { return pipe_.get(); }

 private:
  FileHandle pipe_;
};

}  // namespace

OsResult<std::unique_ptr<PipeServer>> Win32Pipes::create_server(
    const std::string& pipe_path, const std::optional<std::string>& sddl) {
  LocalMemory descriptor;
  if (sddl) {
    PSECURITY_DESCRIPTOR raw = nullptr;
    // Should the conversion fail, the pipe gets the default security.
    if (ConvertStringSecurityDescriptorToSecurityDescriptorW(wide(*sddl).c_str(), SDDL_REVISION_1,
                                                             &raw,
                                                             /*size=*/nullptr)) {
      // The conversion allocates with LocalAlloc; the owner must outlive CreateNamedPipeW, which
      // reads the descriptor through `attributes`.
      descriptor.reset(raw);
    }
  }
  SECURITY_ATTRIBUTES attributes = {};
  attributes.nLength = sizeof(attributes);
  attributes.lpSecurityDescriptor = descriptor.get();
  attributes.bInheritHandle = FALSE;
  // FILE_FLAG_FIRST_PIPE_INSTANCE makes creation fail when the name already exists, so a success
  // means this process made the pipe.
  FileHandle pipe(
      CreateNamedPipeW(wide(pipe_path).c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_FIRST_PIPE_INSTANCE,
                       PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                       /*max_instances=*/1, /*out_buffer=*/0, kInputBufferBytes,
                       /*default_timeout=*/0, &attributes));
  if (!pipe) return os_failure(last_os_error());
  return std::make_unique<Win32PipeServer>(std::move(pipe));
}

std::optional<uint32_t> Win32Pipes::probe_server_pid(const std::string& pipe_path,
                                                     uint32_t client_flags) {
  // Attribute access is enough to ask for the server's process id, and no data can be read or
  // written through this handle.
  FileHandle pipe(CreateFileW(wide(pipe_path).c_str(), FILE_READ_ATTRIBUTES, /*share=*/0,
                              /*security=*/nullptr, OPEN_EXISTING, client_flags,
                              /*template=*/nullptr));
  if (!pipe) return std::nullopt;
  ULONG pid = 0;
  if (!GetNamedPipeServerProcessId(pipe.get(), &pid) || pid == 0) return std::nullopt;
  return pid;
}

void Win32Pipes::knock(const std::string& pipe_path, uint32_t client_flags) {
  // Opening is the whole effect: it completes a server's pending connect, and the handle closes at
  // the end of this function. A failed open goes unreported.
  FileHandle pipe(CreateFileW(wide(pipe_path).c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              /*security=*/nullptr, OPEN_EXISTING, client_flags,
                              /*template=*/nullptr));
}

}  // namespace tavrel::win32
