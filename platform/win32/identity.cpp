#include "platform/win32/identity.h"

// <sddl.h> needs <windows.h> first.
// clang-format off
#include <windows.h>
#include <sddl.h>
// clang-format on

#include <vector>

#include "platform/win32/error.h"
#include "platform/win32/handles.h"

namespace tavrel::win32 {
namespace {

constexpr DWORD kAccountUnits = 256;
// The exit code when the thread can't stop acting as someone else.
constexpr UINT kRevertFailedExit = 3;

class Win32ThreadToken final : public ThreadToken {
 public:
  explicit Win32ThreadToken(KernelHandle token) : token_(std::move(token)) {}
  HANDLE get() const { return token_.get(); }

 private:
  KernelHandle token_;
};

// A token's TOKEN_USER, in whole 8-byte units so that the SID inside is
// aligned; none when it can't be read.
std::optional<std::vector<uint64_t>> read_token_user(HANDLE token) {
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, /*buffer=*/nullptr, /*size=*/0, &size);
  if (size == 0) return std::nullopt;
  std::vector<uint64_t> buffer((size + 7) / 8);
  if (!GetTokenInformation(token, TokenUser, buffer.data(), static_cast<DWORD>(buffer.size() * 8),
                           &size)) {
    return std::nullopt;
  }
  return buffer;
}

PSID user_sid(const std::vector<uint64_t>& token_user) {
  return reinterpret_cast<const TOKEN_USER*>(token_user.data())->User.Sid;
}

}  // namespace

std::optional<std::string> sid_text(PSID sid) {
  wchar_t* text = nullptr;
  if (!ConvertSidToStringSidW(sid, &text)) return std::nullopt;
  LocalMemory owned(text);
  std::string out = string_from_wide_ptr(text);
  if (out.empty()) return std::nullopt;
  return out;
}

OsResult<Reverter> Win32Identity::act_as_client(PipeServer& pipe) {
  if (!ImpersonateNamedPipeClient(static_cast<HANDLE>(pipe.handle()))) {
    return os_failure(last_os_error());
  }
  return reverter();
}

OsResult<Reverter> Win32Identity::act_as_user(const UserToken& token) {
  if (!ImpersonateLoggedOnUser(static_cast<HANDLE>(token.handle()))) {
    return os_failure(last_os_error());
  }
  return reverter();
}

void Win32Identity::revert_to_self() {
  // Going on with someone else's rights would let the service act for them
  // in everything that follows; ending now lets the service manager restart
  // it clean.
  if (!RevertToSelf()) TerminateProcess(GetCurrentProcess(), kRevertFailedExit);
}

OsResult<std::unique_ptr<ThreadToken>> Win32Identity::open_thread_token() {
  KernelHandle token;
  if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, /*open_as_self=*/TRUE, token.out())) {
    return os_failure(last_os_error());
  }
  return std::make_unique<Win32ThreadToken>(std::move(token));
}

std::optional<TokenAccount> Win32Identity::token_user(const ThreadToken& token) {
  const auto buffer = read_token_user(static_cast<const Win32ThreadToken&>(token).get());
  if (!buffer) return std::nullopt;
  const PSID sid = user_sid(*buffer);
  TokenAccount account;
  account.sid = sid_text(sid).value_or("");
  wchar_t name[kAccountUnits] = {};
  wchar_t domain[kAccountUnits] = {};
  DWORD name_units = kAccountUnits;
  DWORD domain_units = kAccountUnits;
  SID_NAME_USE use;
  if (!LookupAccountSidW(/*system=*/nullptr, sid, name, &name_units, domain, &domain_units, &use)) {
    return std::nullopt;
  }
  account.name = narrow(std::wstring_view(name, name_units));
  return account;
}

std::optional<std::string> Win32Identity::token_sid(const UserToken& token) {
  const auto buffer = read_token_user(static_cast<HANDLE>(token.handle()));
  if (!buffer) return std::nullopt;
  return sid_text(user_sid(*buffer));
}

}  // namespace tavrel::win32
