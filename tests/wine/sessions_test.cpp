// The Win32 sessions, identity and registry areas on their own under Wine.
#include "platform/win32/sessions.h"

#include <windows.h>
#include <gtest/gtest.h>
#include <shlobj.h>

#include "platform/win32/error.h"
#include "platform/win32/identity.h"
#include "platform/win32/registry.h"

namespace tavrel::win32 {
namespace {

TEST(WineSessions, ListsNoSessionsAndReadsTheOwnTokensUser) {
  Win32Sessions sessions;
  // Wine has no Terminal Services sessions: the list is there and empty.
  const auto list = sessions.list();
  ASSERT_TRUE(list);
  EXPECT_TRUE(list->empty());

  auto token = duplicate_own_token();
  ASSERT_TRUE(token) << token.error().text;
  const auto sid = Win32Identity().token_sid(**token);
  ASSERT_TRUE(sid);
  EXPECT_EQ(sid->rfind("S-1-5-", 0), 0u) << *sid;

  const auto netbios = sessions.computer_name(ComputerNameKind::kNetBios);
  ASSERT_TRUE(netbios);
  EXPECT_FALSE(netbios->empty());
  // A group is never a candidate account; an unknown name neither.
  EXPECT_EQ(sessions.user_account_sid("Administrators"), std::nullopt);
  EXPECT_EQ(sessions.user_account_sid(*netbios + "\\no-such-user-7f3a"), std::nullopt);
}

// True while the calling thread acts as someone (it has a token of its own).
bool thread_has_token() {
  KernelHandle thread_token;
  return OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, thread_token.out());
}

TEST(WineIdentity, ActsAsTheTokenUntilTheReverterEndsItAndFindsItsLocalAppData) {
  Win32Sessions sessions;
  Win32Identity identity;
  auto token = duplicate_own_token();
  ASSERT_TRUE(token);
  wchar_t* own = nullptr;
  ASSERT_EQ(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &own), S_OK);
  const std::string expected = string_from_wide_ptr(own);
  CoTaskMemFree(own);
  EXPECT_EQ(sessions.local_app_data(**token), expected);

  {
    auto acting = identity.act_as_user(**token);
    ASSERT_TRUE(acting) << acting.error().text;
    EXPECT_TRUE(*acting);
    EXPECT_TRUE(thread_has_token());
  }  // the reverter goes
  EXPECT_FALSE(thread_has_token());

  auto acting = identity.act_as_user(**token);
  ASSERT_TRUE(acting);
  auto moved = std::move(*acting);
  EXPECT_FALSE(*acting);  // the moved-from one reverts nothing
  EXPECT_TRUE(thread_has_token());
  moved.revert();
  EXPECT_FALSE(moved);
  EXPECT_FALSE(thread_has_token());

  // A handle that is no token: the OS error comes back.
  Win32UserToken none{KernelHandle()};
  EXPECT_FALSE(identity.act_as_user(none));
}

// A scratch key of this test process in one registry view.
class ScratchKey {
 public:
  ScratchKey(REGSAM view)
      : view_(view), path_(L"SOFTWARE\\TavrelTest-" + std::to_wstring(GetCurrentProcessId())) {
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, path_.c_str(), 0, nullptr, 0, KEY_SET_VALUE | view, nullptr,
                    key_.out(), nullptr);
  }
  ~ScratchKey() {
    key_.reset();
    RegDeleteKeyExW(HKEY_LOCAL_MACHINE, path_.c_str(), view_, 0);
  }
  void set(const wchar_t* name, DWORD type, const void* data, size_t bytes) {
    RegSetValueExW(key_.get(), name, 0, type, static_cast<const BYTE*>(data),
                   static_cast<DWORD>(bytes));
  }
  void set_text(const wchar_t* name, const std::wstring& text) {
    set(name, REG_SZ, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
  }
  std::string path() const { return narrow(path_); }

 private:
  REGSAM view_;
  std::wstring path_;
  RegistryKey key_;
};

TEST(WineRegistry, ReadsOnlyShortEnoughStringsOfThe64BitView) {
  Win32Registry registry;
  ScratchKey key(KEY_WOW64_64KEY);
  ASSERT_TRUE(key.path().size() > 0);
  key.set_text(L"Folder", L"C:\\Program Files\\Tavrel \u00e9");
  key.set_text(L"Longest", std::wstring(1023, L'x'));  // 2048 bytes with its NUL
  key.set_text(L"TooLong", std::wstring(1024, L'x'));
  const DWORD number = 7;
  key.set(L"Number", REG_DWORD, &number, sizeof number);
  const wchar_t embedded[] = L"a\0b";
  key.set(L"Embedded", REG_SZ, embedded, sizeof embedded);

  EXPECT_EQ(registry.machine_string(key.path(), "Folder"), "C:\\Program Files\\Tavrel \xC3\xA9");
  EXPECT_EQ(registry.machine_string(key.path(), "Longest"), std::string(1023, 'x'));
  EXPECT_EQ(registry.machine_string(key.path(), "TooLong"), std::nullopt);
  EXPECT_EQ(registry.machine_string(key.path(), "Number"), std::nullopt);
  EXPECT_EQ(registry.machine_string(key.path(), "Embedded"), "a");
  EXPECT_EQ(registry.machine_string(key.path(), "Missing"), std::nullopt);

  ScratchKey only32(KEY_WOW64_32KEY);
  only32.set_text(L"Only32", L"x");
  EXPECT_EQ(registry.machine_string(only32.path(), "Only32"), std::nullopt);
}

}  // namespace
}  // namespace tavrel::win32
