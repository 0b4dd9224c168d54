#pragma once
// Sessions, user tokens and starting a program as a user, through
// wtsapi32, advapi32, shell32 and userenv.

#include <windows.h>

#include <memory>

#include "platform/sessions.h"
#include "platform/win32/handles.h"

namespace tavrel::win32 {

// A primary token owned by its handle.
class Win32UserToken final : public UserToken {
 public:
  explicit Win32UserToken(KernelHandle token) : token_(std::move(token)) {}
  void* handle() const override { return token_.get(); }

 private:
  KernelHandle token_;
};

// A primary token that duplicates this process's own: what a Windows test
// hands out in place of a session's token, since Wine has no sessions.
OsResult<std::unique_ptr<UserToken>> duplicate_own_token();

class Win32Sessions final : public Sessions {
 public:
  std::optional<std::vector<SessionEntry>> list() override;
  std::optional<std::string> user_name(uint32_t session) override;
  OsResult<std::unique_ptr<UserToken>> user_token(uint32_t session) override;
  std::optional<std::string> token_sid(const UserToken& token) override;
  std::optional<std::string> user_account_sid(const std::string& account) override;
  std::optional<std::string> computer_name(ComputerNameKind kind) override;
};

class Win32Tokens final : public Tokens {
 public:
  OsStatus impersonate(const UserToken& token) override;
  void revert_to_self() override;
  std::expected<std::string, uint32_t> local_app_data(const UserToken& token) override;
  OsStatus start_as_user(const UserToken& token, const std::string& program,
                         const std::string& command_line,
                         const std::string& current_folder) override;
};

}  // namespace tavrel::win32
