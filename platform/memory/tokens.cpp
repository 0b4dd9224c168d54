/*
 * Models whom a thread acts as with a nesting depth and one current account. Beginning an
 * impersonation raises the depth and replaces the account, opening a token copies that account,
 * and a revert clears both at once.
 */
#include "platform/memory/tokens.h"

namespace tavrel::memory {

namespace {
constexpr uint32_t kErrorNoToken = 1008;
}  // namespace

class MemoryThreadTokens::Token final : public ThreadToken {
 public:
  Token(int& open, std::optional<TokenAccount> account)
      : open_(open), account_(std::move(account)) {
    ++open_;
  }
  ~Token() override { --open_; }
  const std::optional<TokenAccount>& account() const { return account_; }

 private:
  // Refers to the owner's counter, so the owner must outlive its tokens.
  int& open_;
  std::optional<TokenAccount> account_;
};

OsResult<std::unique_ptr<ThreadToken>> MemoryThreadTokens::open_thread_token() {
  if (auto error = faults.take("open_thread_token")) return os_failure(*error);
  if (depth_ == 0) return os_failure(StringFaults::error(kErrorNoToken));
  return std::make_unique<Token>(open_tokens_, acting_as_);
}

std::optional<TokenAccount> MemoryThreadTokens::token_user(const ThreadToken& token) {
  if (faults.take("token_user")) return std::nullopt;
  // The cast is unchecked: pass only tokens that open_thread_token made.
  return static_cast<const Token&>(token).account();
}

void MemoryThreadTokens::revert_to_self() {
  ++reverts_;
  if (faults.take("revert")) {
    ended_process_ = true;
    // Depth and account stay as they were, so the thread still counts as impersonating.
    return;
  }
  depth_ = 0;
  acting_as_.reset();
}

void MemoryThreadTokens::begin_impersonation(std::optional<TokenAccount> account) {
  ++depth_;
  acting_as_ = std::move(account);
}

}  // namespace tavrel::memory
