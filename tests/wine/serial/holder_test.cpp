// The pipe probe against a real product pipe under Wine.
#include "shared/holder.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "platform/win32/error.h"
#include "platform/win32/handles.h"
#include "platform/win32/platform.h"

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

// A squatting server of the product pipe: how far acting as the client that
// `open_as_client` makes lets it go. None when it could not act as it at all.
std::optional<SECURITY_IMPERSONATION_LEVEL> level_a_squatter_gets(
    const std::function<void()>& open_as_client, std::string& failure) {
  win32::FileHandle pipe(CreateNamedPipeW(
      win32::wide(kPipePath).c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_FIRST_PIPE_INSTANCE,
      PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, /*instances=*/1, /*out=*/0, /*in=*/65536,
      /*timeout=*/0, /*security=*/nullptr));
  if (!pipe) {
    failure = win32::last_os_error().text;
    return std::nullopt;
  }
  std::optional<SECURITY_IMPERSONATION_LEVEL> level;
  std::thread server([&] {
    if (!ConnectNamedPipe(pipe.get(), nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) {
      failure = "connect: " + win32::last_os_error().text;
      return;
    }
    if (!ImpersonateNamedPipeClient(pipe.get())) {
      failure = "impersonation: " + win32::last_os_error().text;
      return;
    }
    HANDLE raw = nullptr;
    if (OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, /*as_self=*/TRUE, &raw)) {
      win32::KernelHandle token(raw);
      SECURITY_IMPERSONATION_LEVEL got = SecurityAnonymous;
      DWORD size = 0;
      if (GetTokenInformation(token.get(), TokenImpersonationLevel, &got, sizeof got, &size)) {
        level = got;
      }
    } else {
      failure = "thread token: " + win32::last_os_error().text;
    }
    RevertToSelf();
  });
  // The wait for a client has begun before the client comes and goes.
  Sleep(200);
  open_as_client();
  server.join();
  return level;
}

// The probe and the stop wake-up still reach a real server with their
// flags, and let a program that squats on the pipe identify this process at
// most, never act as it.
TEST(WinePipeHolder, ASquattingServerCanOnlyIdentifyTheProbeAndTheWakeUp) {
  Platform platform = win32::platform();
  // The same squatter, opened with no quality of service: full impersonation.
  std::string failure;
  const auto open_level = level_a_squatter_gets(
      [] {
        win32::FileHandle client(CreateFileW(win32::wide(kPipePath).c_str(), GENERIC_WRITE, 0,
                                             nullptr, OPEN_EXISTING, 0, nullptr));
      },
      failure);
  ASSERT_TRUE(open_level) << failure;
  EXPECT_EQ(*open_level, SecurityImpersonation);

  std::optional<uint32_t> probed;
  const std::pair<const char*, std::function<void()>> opens[] = {
      {"probe", [&] { probed = pipe_server_pid(platform); }},
      {"wake-up", [&] { platform.pipes->knock(kPipePath, kPipeClientIdentifyOnly); }},
  };
  std::vector<SECURITY_IMPERSONATION_LEVEL> levels;
  for (const auto& [name, open] : opens) {
    const auto level = level_a_squatter_gets(open, failure);
    ASSERT_TRUE(level) << name << ": " << failure;  // the open reached the server
    levels.push_back(*level);
  }
  EXPECT_EQ(probed, GetCurrentProcessId());
  if (levels[0] == *open_level && levels[1] == *open_level) {
    GTEST_SKIP() << "Wine ignores SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION on a pipe open "
                    "(the server gets level "
                 << levels[0] << " either way); the in-memory tests check the flags are given";
  }
  EXPECT_EQ(levels[0], SecurityIdentification);
  EXPECT_EQ(levels[1], SecurityIdentification);
}

}  // namespace
}  // namespace tavrel
