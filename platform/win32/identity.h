#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "platform/identity.h"

namespace tavrel::win32 {

class Win32Identity final : public Identity {
 public:
  OsResult<Reverter> act_as_client(PipeServer& pipe) override;
  OsResult<Reverter> act_as_user(const UserToken& token) override;
  OsResult<std::unique_ptr<ThreadToken>> open_thread_token() override;
  std::optional<TokenAccount> token_user(const ThreadToken& token) override;
  std::optional<std::string> token_sid(const UserToken& token) override;

 private:
  void revert_to_self() override;
};

// The string form of a SID; none when it can't be made or is empty.
std::optional<std::string> sid_text(PSID sid);

}  // namespace tavrel::win32
