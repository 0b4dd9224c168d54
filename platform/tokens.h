#pragma once
// The calling thread's token while it acts as a pipe client, and the end of
// acting as someone else.

#include <memory>
#include <optional>
#include <string>

#include "base/result.h"

namespace tavrel {

// A token's user: account name (no domain) and SID text ("" when the SID
// couldn't be turned into text).
struct TokenAccount {
  std::string name;
  std::string sid;
};

// An open thread token. Closed when destroyed.
class ThreadToken {
 public:
  ThreadToken() = default;
  ThreadToken(const ThreadToken&) = delete;
  ThreadToken& operator=(const ThreadToken&) = delete;
  virtual ~ThreadToken() = default;
};

class ThreadTokens {
 public:
  ThreadTokens() = default;
  ThreadTokens(const ThreadTokens&) = delete;
  ThreadTokens& operator=(const ThreadTokens&) = delete;
  virtual ~ThreadTokens() = default;

  // The calling thread's own token, for queries, opened as the process
  // (OpenThreadToken with OpenAsSelf); fails when the thread acts as nobody.
  [[nodiscard]] virtual OsResult<std::unique_ptr<ThreadToken>> open_thread_token() = 0;

  // The token's user; none when its information can't be read or the
  // account can't be looked up.
  virtual std::optional<TokenAccount> token_user(const ThreadToken& token) = 0;

  // Ends acting as someone else (RevertToSelf). Going on as the client
  // would be unsafe, so a failure ends the process at once.
  virtual void revert_to_self() = 0;
};

}  // namespace tavrel
