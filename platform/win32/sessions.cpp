#include "platform/win32/sessions.h"

#include <sddl.h>
#include <shlobj.h>
#include <userenv.h>
#include <wtsapi32.h>

#include <vector>

#include "platform/win32/error.h"

namespace tavrel::win32 {
namespace {

constexpr DWORD kSidBufferBytes = 128;
constexpr DWORD kDomainBufferUnits = 256;
constexpr DWORD kComputerNameUnits = 256;

std::optional<std::string> sid_text(PSID sid) {
  wchar_t* text = nullptr;
  if (!ConvertSidToStringSidW(sid, &text)) return std::nullopt;
  LocalMemory owned(text);
  std::string out = string_from_wide_ptr(text);
  if (out.empty()) return std::nullopt;
  return out;
}

HANDLE token_handle(const UserToken& token) { return static_cast<HANDLE>(token.handle()); }

}  // namespace

OsResult<std::unique_ptr<UserToken>> duplicate_own_token() {
  KernelHandle own;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_DUPLICATE | TOKEN_QUERY, own.out())) {
    return os_failure(last_os_error());
  }
  KernelHandle copy;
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
  if (text.empty()) return std::nullopt;
  return text;
}

OsResult<std::unique_ptr<UserToken>> Win32Sessions::user_token(uint32_t session) {
  KernelHandle token;
  if (!WTSQueryUserToken(session, token.out())) return os_failure(last_os_error());
  return std::make_unique<Win32UserToken>(std::move(token));
}

std::optional<std::string> Win32Sessions::token_sid(const UserToken& token) {
  DWORD size = 0;
  GetTokenInformation(token_handle(token), TokenUser, /*buffer=*/nullptr, 0, &size);
  if (size == 0) return std::nullopt;
  // Whole 8-byte units keep the SID inside aligned.
  std::vector<uint64_t> buffer((size + 7) / 8);
  if (!GetTokenInformation(token_handle(token), TokenUser, buffer.data(),
                           static_cast<DWORD>(buffer.size() * 8), &size)) {
    return std::nullopt;
  }
  return sid_text(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid);
}

std::optional<std::string> Win32Sessions::user_account_sid(const std::string& account) {
  std::vector<uint64_t> sid(kSidBufferBytes / 8);
  DWORD sid_size = kSidBufferBytes;
  std::vector<wchar_t> domain(kDomainBufferUnits, L'\0');
  DWORD domain_size = kDomainBufferUnits;
  SID_NAME_USE use = SidTypeUnknown;
  if (!LookupAccountNameW(/*system=*/nullptr, wide(account).c_str(), sid.data(), &sid_size,
                          domain.data(), &domain_size, &use)) {
    return std::nullopt;
  }
  if (use != SidTypeUser) return std::nullopt;
  return sid_text(sid.data());
}

std::optional<std::string> Win32Sessions::computer_name(ComputerNameKind kind) {
  std::vector<wchar_t> buffer(kComputerNameUnits, L'\0');
  DWORD size = kComputerNameUnits;
  if (!GetComputerNameExW(static_cast<COMPUTER_NAME_FORMAT>(kind), buffer.data(), &size)) {
    return std::nullopt;
  }
  return narrow(std::wstring_view(buffer.data(), size));
}

OsStatus Win32Tokens::impersonate(const UserToken& token) {
  if (!ImpersonateLoggedOnUser(token_handle(token))) return os_failure(last_os_error());
  return {};
}

void Win32Tokens::revert_to_self() {
  // Going on with the user's rights would let the service act for the user
  // in everything that follows; ending now lets the service manager restart
  // it clean.
  if (!RevertToSelf()) TerminateProcess(GetCurrentProcess(), GetLastError());
}

std::expected<std::string, uint32_t> Win32Tokens::local_app_data(const UserToken& token) {
  wchar_t* path = nullptr;
  const HRESULT result =
      SHGetKnownFolderPath(FOLDERID_LocalAppData, /*flags=*/0, token_handle(token), &path);
  CoTaskMemory owned(path);  // freed whether the call succeeded or not
  std::string text = string_from_wide_ptr(path);
  if (FAILED(result)) return std::unexpected(static_cast<uint32_t>(result));
  return text;
}

OsStatus Win32Tokens::start_as_user(const UserToken& token, const std::string& program,
                                    const std::string& command_line,
                                    const std::string& current_folder) {
  // Without the user's own block the launcher gets the service's environment.
  void* block = nullptr;
  if (!CreateEnvironmentBlock(&block, token_handle(token), /*inherit=*/FALSE)) block = nullptr;
  EnvironmentBlock environment(block);
  std::wstring desktop = L"winsta0\\default";
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.lpDesktop = desktop.data();
  std::wstring line = wide(command_line);
  PROCESS_INFORMATION process = {};
  const BOOL started = CreateProcessAsUserW(
      token_handle(token), wide(program).c_str(), line.data(), /*process_attributes=*/nullptr,
      /*thread_attributes=*/nullptr, /*inherit_handles=*/FALSE, CREATE_UNICODE_ENVIRONMENT,
      environment.get(), wide(current_folder).c_str(), &startup, &process);
  const DWORD error = started ? ERROR_SUCCESS : GetLastError();
  environment.reset();
  if (!started) return os_failure(os_error(error));
  // Declared so that the thread's handle is closed first, then the process's.
  KernelHandle child(process.hProcess);
  KernelHandle thread(process.hThread);
  return {};
}

}  // namespace tavrel::win32
