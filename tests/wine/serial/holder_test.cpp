// The pipe probe against a real product pipe under Wine.
#include <windows.h>

#include <gtest/gtest.h>

#include <thread>

#include "platform/win32/error.h"
#include "platform/win32/handles.h"
#include "platform/win32/platform.h"
#include "shared/holder.h"

namespace tavrel {
namespace {

// A real pipe server in this process: the probe finds this process.
TEST(WinePipeHolder, TheProbeFindsARealServerAndDescribesIt) {
  Platform platform = win32::platform();
  EXPECT_EQ(describe_pipe_holder(platform), "which program couldn't be told");

  win32::FileHandle pipe(CreateNamedPipeW(
      win32::wide(kPipePath).c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_FIRST_PIPE_INSTANCE,
      PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
      /*instances=*/1, /*out=*/0, /*in=*/65536, /*timeout=*/0, /*security=*/nullptr));
  ASSERT_TRUE(pipe) << win32::last_os_error().text;
  // The probe completes a wait for a client, as it would in the service.
  std::thread server([&] {
    ConnectNamedPipe(pipe.get(), nullptr);  // the probe
    DisconnectNamedPipe(pipe.get());
    ConnectNamedPipe(pipe.get(), nullptr);  // the busy client below
  });
  const std::string description = describe_pipe_holder(platform);
  const std::string own = *platform.processes->image_path(GetCurrentProcessId());
  EXPECT_EQ(description, "process " + std::to_string(GetCurrentProcessId()) + ", " + own);

  // Its only instance busy with another client: the same as no pipe.
  ASSERT_TRUE(WaitNamedPipeW(win32::wide(kPipePath).c_str(), 5000));
  win32::FileHandle client(CreateFileW(win32::wide(kPipePath).c_str(), GENERIC_WRITE, 0, nullptr,
                                       OPEN_EXISTING, 0, nullptr));
  server.join();
  ASSERT_TRUE(client) << win32::last_os_error().text;
  EXPECT_EQ(pipe_server_pid(platform), std::nullopt);
}

}  // namespace
}  // namespace tavrel
