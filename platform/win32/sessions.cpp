/*
 * Answers questions about logon sessions, accounts and the computer's name, and obtains user
 * tokens. A token from user_token or duplicate_own_token is owned by a Win32UserToken, and
 * local_app_data borrows its handle to find that user's folder. Memory that Windows allocates is
 * given to an owner and its contents copied out before returning. Most lookups reduce failure to
 * none, while the token calls and local_app_data keep the error code.
 */
#include "platform/win32/sessions.h"

#include <shlobj.h>
#include <wtsapi32.h>

#include <vector>

#include "platform/win32/error.h"
#include "platform/win32/identity.h"

namespace tavrel::win32 {
namespace {

// More than the 68 bytes of the largest SID Windows defines.
constexpr DWORD kSidBufferBytes = 128;
constexpr DWORD kDomainBufferUnits = 256;
constexpr DWORD kComputerNameUnits = 256;

HANDLE token_handle(const UserToken& token) { return static_cast<HANDLE>(token.handle()); }

}  // namespace

OsResult<std::unique_ptr<UserToken>> duplicate_own_token() {
  KernelHandle own;
  // TOKEN_DUPLICATE is the right that DuplicateTokenEx requires of its source handle.
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_DUPLICATE | TOKEN_QUERY, own.out())) {
    return os_failure(last_os_error());
  }
  KernelHandle copy;
  // TokenPrimary, since starting a process as a user takes a primary token, not an impersonation
  // one.
  if (!DuplicateTokenEx(own.get(), MAXIMUM_ALLOWED, /*attributes=*/nullptr, SecurityImpersonation,
                        TokenPrimary, copy.out())) {
    return os_failure(last_os_error());
  }
  return std::make_unique<Win32UserToken>(std::move(copy));
}

std::optional<std::vector<SessionEntry>> Win32Sessions::list() {
  WTS_SESSION_INFOW* info = nullptr;
  DWORD count = 0;
  if (!WTSEnumerateSessionsW(WTS_CURRENT_SERVER_HANDLE, /*reserved=*/0, /*version=*/1, &info,
                             &count)) {
    return std::nullopt;
  }
  // Frees the array on every way out; the loop copies the fields it needs first.
  WtsMemory owned(info);
  std::vector<SessionEntry> entries;
  for (DWORD i = 0; i < count; ++i) {
    entries.push_back({info[i].SessionId, static_cast<uint32_t>(info[i].State)});
  }
  return entries;
}

std::optional<std::string> Win32Sessions::user_name(uint32_t session) {
  wchar_t* name = nullptr;
  DWORD bytes = 0;
  if (!WTSQuerySessionInformationW(WTS_CURRENT_SERVER_HANDLE, session, WTSUserName, &name,
                                   &bytes)) {
    return std::nullopt;
  }
  WtsMemory owned(name);
  std::string text = string_from_wide_ptr(name);
  // A session nobody is logged on to succeeds with an empty name, which is reported as none.
  if (text.empty()) return std::nullopt;
  return text;
}

OsResult<std::unique_ptr<UserToken>> Win32Sessions::user_token(uint32_t session) {
  KernelHandle token;
  // Windows grants this only to a caller running as LocalSystem with the SeTcbPrivilege, and it
  // fails for a session without a logged-on user.
  if (!WTSQueryUserToken(session, token.out())) return os_failure(last_os_error());
  return std::make_unique<Win32UserToken>(std::move(token));
}

std::optional<std::string> Win32Sessions::user_account_sid(const std::string& account) {
  // 8-byte units keep the SID aligned: 128 bytes make 16 of them.
  std::vector<uint64_t> sid(kSidBufferBytes / 8);
  DWORD sid_size = kSidBufferBytes;
  // The domain isn't used, but the lookup fails if its buffer is missing or too small.
  std::vector<wchar_t> domain(kDomainBufferUnits, L'\0');
  DWORD domain_size = kDomainBufferUnits;
  SID_NAME_USE use = SidTypeUnknown;
  if (!LookupAccountNameW(/*system=*/nullptr, wide(account).c_str(), sid.data(), &sid_size,
                          domain.data(), &domain_size, &use)) {
    return std::nullopt;
  }
  // Groups, aliases, computers and other kinds of account resolve too; only a user's SID is
  // returned.
  if (use != SidTypeUser) return std::nullopt;
  return sid_text(sid.data());
}

std::optional<std::string> Win32Sessions::computer_name(ComputerNameKind kind) {
  std::vector<wchar_t> buffer(kComputerNameUnits, L'\0');
  DWORD size = kComputerNameUnits;
  if (!GetComputerNameExW(static_cast<COMPUTER_NAME_FORMAT>(kind), buffer.data(), &size)) {
    return std::nullopt;
  }
  // On success the size leaves out the NUL, so "HOST" gives 4 and the view holds just the name.
  return narrow(std::wstring_view(buffer.data(), size));
}

std::expected<std::string, uint32_t> Win32Sessions::local_app_data(const UserToken& token) {
  wchar_t* path = nullptr;
  // Not verified: checking that the folder exists would open the user's
  // chosen path, which may be a share, as the service.
  const HRESULT result =
      SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DONT_VERIFY, token_handle(token), &path);
  CoTaskMemory owned(path);  // freed whether the call succeeded or not
  std::string text = string_from_wide_ptr(path);
  // The error here is an HRESULT passed on bit for bit, not a Win32 error code.
  if (FAILED(result)) return std::unexpected(static_cast<uint32_t>(result));
  return text;
}

}  // namespace tavrel::win32
