/*
 * Records who the thread acts as in a depth counter and an optional account. Acting as a client or
 * as a user both end in begin, which hands out the Reverter, and revert_to_self clears the state
 * again. Thread tokens copy the account when opened and count themselves through a reference, so
 * the identity must outlive them.
 */
#include "platform/memory/identity.h"

#include "platform/errors.h"
#include "platform/memory/pipes.h"
#include "platform/memory/sessions.h"

namespace tavrel::memory {
namespace {

constexpr uint32_t kErrorInvalidHandle = 6;
constexpr uint32_t kErrorNoToken = 1008;

}  // namespace

class MemoryIdentity::Token final : public ThreadToken {
 public:
  Token(int& open, std::optional<TokenAccount> account)
      : open_(open), account_(std::move(account)) {
    ++open_;
  }
  ~Token() override { --open_; }
  const std::optional<TokenAccount>& account() const { return account_; }

 private:
  int& open_;
  std::optional<TokenAccount> account_;
};

Reverter MemoryIdentity::begin(std::optional<TokenAccount> account) {
  ++depth_;
  ++impersonations_;
  acting_as_ = std::move(account);
  return reverter();
}

OsResult<Reverter> MemoryIdentity::act_as_client(PipeServer& pipe) {
  if (auto error = faults.take(IdentityOp::kActAsClient)) return os_failure(*error);
  const auto* server = dynamic_cast<const MemoryPipeServer*>(&pipe);
  if (server == nullptr) return os_failure(memory_error(kErrorInvalidHandle));
  auto client = server->client_identity();
  // Returns before begin, so a client that can't be impersonated changes neither the depth nor the
  // count.
  if (!client) return os_failure(client.error());
  return begin(std::move(*client));
}

OsResult<Reverter> MemoryIdentity::act_as_user(const UserToken& token) {
  if (auto error = faults.take(IdentityOp::kActAsUser)) return os_failure(*error);
  const auto* memory_token = dynamic_cast<const MemoryUserToken*>(&token);
  if (memory_token == nullptr) return begin(std::nullopt);  // a user the test can't name
  return begin(TokenAccount{memory_token->user_name(), memory_token->sid()});
}

void MemoryIdentity::revert_to_self() {
  ++reverts_;
  if (faults.take(IdentityOp::kRevert)) {
    // The Win32 area ends the process here; a test sees the mark and that
    // the thread was left acting as someone else.
    ended_process_ = true;
    return;
  }
  // One revert ends all nesting: after two begins the depth goes from 2 straight to 0.
  depth_ = 0;
  acting_as_.reset();
}

OsResult<std::unique_ptr<ThreadToken>> MemoryIdentity::open_thread_token() {
  if (auto error = faults.take(IdentityOp::kOpenThreadToken)) return os_failure(*error);
  if (depth_ == 0) return os_failure(memory_error(kErrorNoToken));
  // The token holds its own copy of the account, so a later revert doesn't change what it reports.
  return std::make_unique<Token>(open_tokens_, acting_as_);
}

std::optional<TokenAccount> MemoryIdentity::token_user(const ThreadToken& token) {
  if (faults.take(IdentityOp::kTokenUser)) return std::nullopt;
  // The cast isn't checked, so the token must be one that open_thread_token made.
  return static_cast<const Token&>(token).account();
}

std::optional<std::string> MemoryIdentity::token_sid(const UserToken& token) {
  if (faults.take(IdentityOp::kTokenSid)) return std::nullopt;
  return recorded_sid(token);
}

std::optional<std::string> RecordedSidIdentity::token_sid(const UserToken& token) {
  return recorded_sid(token);
}

std::string MemoryIdentity::acting_as() const {
  // Depth is tested first, because an empty acting_as_ can also mean a user without a known name.
  if (depth_ == 0) return {};
  return acting_as_ ? acting_as_->name : "?";
}

}  // namespace tavrel::memory
