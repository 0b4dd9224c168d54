#pragma once

#include "platform/tokens.h"

namespace tavrel::win32 {

class Win32ThreadTokens final : public ThreadTokens {
 public:
  OsResult<std::unique_ptr<ThreadToken>> open_thread_token() override;
  std::optional<TokenAccount> token_user(const ThreadToken& token) override;
  void revert_to_self() override;
};

}  // namespace tavrel::win32
