#pragma once
// Sessions, user tokens, accounts and users' folders, in memory.

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/memory/faults.h"
#include "platform/sessions.h"

namespace tavrel::memory {

// A token of a session's user. It wraps a real token (and gives its
// handle) only when a test hands real ones out through
// `MemorySessions::token_source`.
class MemoryUserToken final : public UserToken {
 public:
  MemoryUserToken(std::shared_ptr<int> open_count, std::string user_name, std::string sid,
                  std::unique_ptr<UserToken> real = nullptr)
      : open_count_(std::move(open_count)),
        user_name_(std::move(user_name)),
        sid_(std::move(sid)),
        real_(std::move(real)) {
    ++*open_count_;
  }
  ~MemoryUserToken() override { --*open_count_; }
  void* handle() const override { return real_ ? real_->handle() : nullptr; }
  const std::string& user_name() const { return user_name_; }
  const std::string& sid() const { return sid_; }

 private:
  std::shared_ptr<int> open_count_;
  std::string user_name_;
  std::string sid_;
  std::unique_ptr<UserToken> real_;
};

enum class SessionsOp { kList, kUserToken, kLocalAppData };

// The SID a MemoryUserToken's session record gives; none for another token
// or an empty record.
std::optional<std::string> recorded_sid(const UserToken& token);

class MemorySessions final : public Sessions {
 public:
  struct Session {
    uint32_t id = 0;
    uint32_t state = kSessionActive;
    std::string user_name;  // "" for a session without a user
    std::string sid;        // "" when the token's user can't be read
  };
  struct Account {
    std::string sid;
    bool is_user = true;  // false for a group, alias, computer...
  };

  std::optional<std::vector<SessionEntry>> list() override;
  std::optional<std::string> user_name(uint32_t session) override;
  OsResult<std::unique_ptr<UserToken>> user_token(uint32_t session) override;
  std::optional<std::string> user_account_sid(const std::string& account) override;
  std::optional<std::string> computer_name(ComputerNameKind kind) override;
  // A fault armed for kLocalAppData fails with its code as the HRESULT.
  std::expected<std::string, uint32_t> local_app_data(const UserToken& token) override;

  // Test set-up.
  std::vector<Session> sessions;
  std::map<std::string, Account> accounts;  // by name, ASCII case ignored
  std::optional<std::string> netbios_name = "PC";
  std::optional<std::string> dns_domain;
  // Each user's local application-data folder, by user name.
  std::map<std::string, std::string> app_data;
  Faults<SessionsOp> faults;
  // When set, each token handed out wraps the real token this gives for the
  // session (a Windows test gives duplicates of its own token this way, as
  // Wine has no sessions); its user and SID stay the session's record.
  std::function<OsResult<std::unique_ptr<UserToken>>(const Session&)> token_source;

  // When set, each local_app_data look-up asks this, after the faults (a
  // Windows test asks the real known folder of the real token inside).
  std::function<std::expected<std::string, uint32_t>(const UserToken&)> app_data_source;

  // Account names looked up, in order.
  std::vector<std::string> looked_up;
  // Tokens handed out and not yet closed.
  int open_tokens() const { return *open_tokens_; }

 private:
  const Session* find(uint32_t id) const;
  std::shared_ptr<int> open_tokens_ = std::make_shared<int>(0);
};

}  // namespace tavrel::memory
