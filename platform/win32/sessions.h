#pragma once
// Sessions, user tokens, accounts and a user's known folder, through
// wtsapi32, advapi32 and shell32.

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
  std::optional<std::string> user_account_sid(const std::string& account) override;
  std::optional<std::string> computer_name(ComputerNameKind kind) override;
  std::expected<std::string, uint32_t> local_app_data(const UserToken& token) override;
};

}  // namespace tavrel::win32
