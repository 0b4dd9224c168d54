#pragma once
// The thread's identity in memory: who the serving thread acts as, how deep
// its impersonation goes, and the tokens it has open.

#include <optional>

#include "platform/memory/faults.h"
#include "platform/tokens.h"

namespace tavrel::memory {

class MemoryThreadTokens final : public ThreadTokens {
 public:
  OsResult<std::unique_ptr<ThreadToken>> open_thread_token() override;
  std::optional<TokenAccount> token_user(const ThreadToken& token) override;
  void revert_to_self() override;

  // The thread starts acting as `account` (none: an account that can't be
  // looked up).
  void begin_impersonation(std::optional<TokenAccount> account);

  int depth() const { return depth_; }  // 0: the thread is itself
  int open_tokens() const { return open_tokens_; }
  int reverts() const { return reverts_; }
  bool ended_process() const { return ended_process_; }  // a revert failed

  StringFaults faults;  // "open_thread_token", "token_user", "revert"

 private:
  class Token;
  int depth_ = 0;
  int open_tokens_ = 0;
  int reverts_ = 0;
  bool ended_process_ = false;
  std::optional<TokenAccount> acting_as_;
};

}  // namespace tavrel::memory
