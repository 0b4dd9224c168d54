#pragma once
// The thread's identity in memory: who it acts as (a pipe client or a
// session's user), how deep its impersonation goes, how often it was
// reverted, and the thread tokens it has open. The files area stamps what is
// made with `acting_as()`.

#include <optional>
#include <string>

#include "platform/identity.h"
#include "platform/memory/faults.h"

namespace tavrel::memory {

// The calls a test can make fail; a failed kRevert leaves the thread acting
// as before and marks that the process would have ended.
// kTokenSid: a user token's SID can't be read or made text.
enum class IdentityOp {
  kActAsClient,
  kActAsUser,
  kOpenThreadToken,
  kTokenUser,
  kTokenSid,
  kRevert
};

class MemoryIdentity final : public Identity {
 public:
  // Acts as the MemoryPipeServer's connected client (its connection's
  // `client_user`, or its `impersonate_error`).
  OsResult<Reverter> act_as_client(PipeServer& pipe) override;
  // Acts as a MemoryUserToken's user (another token's user is "?").
  OsResult<Reverter> act_as_user(const UserToken& token) override;
  OsResult<std::unique_ptr<ThreadToken>> open_thread_token() override;
  std::optional<TokenAccount> token_user(const ThreadToken& token) override;
  // The SID of the token's session record.
  std::optional<std::string> token_sid(const UserToken& token) override;

  // The user the thread acts as now: "" for the process's own account, "?"
  // for an account that can't be looked up.
  std::string acting_as() const;
  int depth() const { return depth_; }  // 0: the thread is itself
  int impersonations() const { return impersonations_; }
  int reverts() const { return reverts_; }
  int open_tokens() const { return open_tokens_; }
  bool ended_process() const { return ended_process_; }  // a revert failed

  Faults<IdentityOp> faults;

 private:
  class Token;
  void revert_to_self() override;
  Reverter begin(std::optional<TokenAccount> account);

  int depth_ = 0;
  int impersonations_ = 0;
  int reverts_ = 0;
  int open_tokens_ = 0;
  bool ended_process_ = false;
  std::optional<TokenAccount> acting_as_;
};

// Another identity, with each session token's SID read from its session
// record: what a Windows test acts through when it hands its own token out
// for a session's, as Wine has no sessions.
class RecordedSidIdentity final : public ForwardingIdentity {
 public:
  using ForwardingIdentity::ForwardingIdentity;
  std::optional<std::string> token_sid(const UserToken& token) override;
};

}  // namespace tavrel::memory
