#pragma once
// Sessions, user tokens and acting as a user, in memory. The tokens area
// records who the process acts as, so that the files area can stamp what was
// made while acting as a user, and whether every impersonation was reverted.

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
  std::optional<std::string> token_sid(const UserToken& token) override;
  std::optional<std::string> user_account_sid(const std::string& account) override;
  std::optional<std::string> computer_name(ComputerNameKind kind) override;

  // Test set-up.
  std::vector<Session> sessions;
  std::map<std::string, Account> accounts;  // by name, ASCII case ignored
  std::optional<std::string> netbios_name = "PC";
  std::optional<std::string> dns_domain;
  bool list_fails = false;
  // StringFaults: "user_token".
  StringFaults faults;
  // When set, each token handed out wraps the real token this gives for the
  // session (a Windows test gives duplicates of its own token this way, as
  // Wine has no sessions); its user and SID stay the session's record.
  std::function<OsResult<std::unique_ptr<UserToken>>(const Session&)> token_source;

  // Account names looked up, in order.
  std::vector<std::string> looked_up;
  // Tokens handed out and not yet closed.
  int open_tokens() const { return *open_tokens_; }

 private:
  const Session* find(uint32_t id) const;
  std::shared_ptr<int> open_tokens_ = std::make_shared<int>(0);
};

class MemoryTokens final : public Tokens {
 public:
  struct Start {
    std::string program;
    std::string command_line;
    std::string current_folder;
    std::string user_name;  // the token's user
    std::string acting_as;  // who the process acted as at the start
  };

  OsStatus impersonate(const UserToken& token) override;
  void revert_to_self() override;
  std::expected<std::string, uint32_t> local_app_data(const UserToken& token) override;
  OsStatus start_as_user(const UserToken& token, const std::string& program,
                         const std::string& command_line,
                         const std::string& current_folder) override;

  // The user the process acts as now; "" for the process's own account.
  const std::string& acting_as() const { return acting_as_; }

  // Test set-up: each user's local application-data folder, by user name.
  std::map<std::string, std::string> app_data;
  std::optional<uint32_t> app_data_hresult;  // fails every look-up with it
  bool revert_fails = false;                 // the next revert fails
  // StringFaults: "impersonate", "start".
  StringFaults faults;

  // What happened.
  int impersonations = 0;
  int reverts = 0;
  bool ended_process = false;  // a failed revert would have ended the process
  std::vector<Start> starts;

 private:
  std::string acting_as_;
};

}  // namespace tavrel::memory
