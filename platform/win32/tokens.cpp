#include "platform/win32/tokens.h"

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
// The exit code when the thread can't stop acting as a client.
constexpr UINT kRevertFailedExit = 3;

class Win32ThreadToken final : public ThreadToken {
 public:
  explicit Win32ThreadToken(KernelHandle token) : token_(std::move(token)) {}
  HANDLE get() const { return token_.get(); }

 private:
  KernelHandle token_;
};

}  // namespace

OsResult<std::unique_ptr<ThreadToken>> Win32ThreadTokens::open_thread_token() {
  KernelHandle token;
  if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, /*open_as_self=*/TRUE, token.out())) {
    return os_failure(last_os_error());
  }
  return std::make_unique<Win32ThreadToken>(std::move(token));
}

std::optional<TokenAccount> Win32ThreadTokens::token_user(const ThreadToken& token) {
  const HANDLE handle = static_cast<const Win32ThreadToken&>(token).get();
  DWORD size = 0;
  GetTokenInformation(handle, TokenUser, /*buffer=*/nullptr, /*size=*/0, &size);
  // Whole 8-byte units keep the SID's pointer aligned.
  std::vector<unsigned long long> buffer(size == 0 ? 1 : (size + 7) / 8);
  const DWORD buffer_size = static_cast<DWORD>(buffer.size() * 8);
  if (!GetTokenInformation(handle, TokenUser, buffer.data(), buffer_size, &size)) {
    return std::nullopt;
  }
  const PSID sid = reinterpret_cast<const TOKEN_USER*>(buffer.data())->User.Sid;
  TokenAccount account;
  LPWSTR sid_text = nullptr;
  if (ConvertSidToStringSidW(sid, &sid_text)) {
    LocalMemory owner(sid_text);
    account.sid = string_from_wide_ptr(sid_text);
  }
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

void Win32ThreadTokens::revert_to_self() {
  if (!RevertToSelf()) TerminateProcess(GetCurrentProcess(), kRevertFailedExit);
}

}  // namespace tavrel::win32
