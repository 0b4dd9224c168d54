#pragma once
// The calling thread's identity: acting as a pipe client or as a user, the
// thread's own token and its user, and the user SID of a token.

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "base/result.h"
#include "platform/pipes.h"
#include "platform/sessions.h"

namespace tavrel {

class Identity;

// The undo of acting as someone else: reverts when it goes out of scope, or
// at `revert()`, once. Move-only; a moved-from or reverted one does nothing.
class Reverter {
 public:
  Reverter(const Reverter&) = delete;
  Reverter& operator=(const Reverter&) = delete;
  Reverter(Reverter&& other) noexcept : identity_(std::exchange(other.identity_, nullptr)) {}
  Reverter& operator=(Reverter&& other) noexcept {
    if (this != &other) {
      revert();
      identity_ = std::exchange(other.identity_, nullptr);
    }
    return *this;
  }
  ~Reverter() { revert(); }

  // Ends acting as someone else now.
  void revert();
  // True while the thread still acts as someone else through this one.
  explicit operator bool() const { return identity_ != nullptr; }

 private:
  friend class Identity;
  explicit Reverter(Identity& identity) : identity_(&identity) {}
  Identity* identity_;
};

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

class Identity {
 public:
  Identity() = default;
  Identity(const Identity&) = delete;
  Identity& operator=(const Identity&) = delete;
  virtual ~Identity() = default;

  // Makes the calling thread act as the pipe's connected client
  // (ImpersonateNamedPipeClient) until the reverter ends it; the OS error
  // when it can't.
  [[nodiscard]] virtual OsResult<Reverter> act_as_client(PipeServer& pipe) = 0;

  // Makes the calling thread act as the token's user
  // (ImpersonateLoggedOnUser) until the reverter ends it; the OS error when
  // it can't.
  [[nodiscard]] virtual OsResult<Reverter> act_as_user(const UserToken& token) = 0;

  // The calling thread's own token, for queries, opened as the process
  // (OpenThreadToken with OpenAsSelf); fails when the thread acts as nobody.
  [[nodiscard]] virtual OsResult<std::unique_ptr<ThreadToken>> open_thread_token() = 0;

  // The thread token's user; none when its information can't be read or the
  // account can't be looked up.
  virtual std::optional<TokenAccount> token_user(const ThreadToken& token) = 0;

  // The string form of a user token's user SID; none when it can't be read.
  virtual std::optional<std::string> token_sid(const UserToken& token) = 0;

 protected:
  // The undo of an impersonation an implementation has just begun.
  Reverter reverter() { return Reverter(*this); }
  // For an identity that wraps `inner`: the inner's reverter taken over, so
  // that its revert comes through this one's revert_to_self.
  Reverter take_over(Reverter inner) {
    inner.identity_ = nullptr;
    return Reverter(*this);
  }
  static void revert_to_self_of(Identity& inner) { inner.revert_to_self(); }

 private:
  friend class Reverter;
  // Ends acting as someone else (RevertToSelf). Going on with someone else's
  // rights would be unsafe, so a failure ends the process at once.
  virtual void revert_to_self() = 0;
};

inline void Reverter::revert() {
  if (Identity* identity = std::exchange(identity_, nullptr)) identity->revert_to_self();
}

// An identity that forwards every call to an inner one, for decorators: a
// revert reaches the inner identity through this one.
class ForwardingIdentity : public Identity {
 public:
  explicit ForwardingIdentity(Identity& inner) : inner_(inner) {}

  OsResult<Reverter> act_as_client(PipeServer& pipe) override {
    auto acting = inner_.act_as_client(pipe);
    if (!acting) return std::unexpected(acting.error());
    return take_over(std::move(*acting));
  }
  OsResult<Reverter> act_as_user(const UserToken& token) override {
    auto acting = inner_.act_as_user(token);
    if (!acting) return std::unexpected(acting.error());
    return take_over(std::move(*acting));
  }
  OsResult<std::unique_ptr<ThreadToken>> open_thread_token() override {
    return inner_.open_thread_token();
  }
  std::optional<TokenAccount> token_user(const ThreadToken& token) override {
    return inner_.token_user(token);
  }
  std::optional<std::string> token_sid(const UserToken& token) override {
    return inner_.token_sid(token);
  }

 protected:
  void revert_to_self() override { revert_to_self_of(inner_); }

 private:
  Identity& inner_;
};

}  // namespace tavrel
