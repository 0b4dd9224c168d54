// Delivery for real under Wine: Win32 files, impersonation, known folder,
// environment block, registry and process start; only the session list is
// in memory (Wine has none), handing out duplicates of this process's token.
#include "print_service/deliver.h"

#include <windows.h>
#include <gtest/gtest.h>
#include <shlobj.h>

#include <chrono>
#include <thread>

#include "platform/memory/identity.h"
#include "platform/memory/sessions.h"
#include "platform/win32/error.h"
#include "platform/win32/platform.h"
#include "platform/win32/sessions.h"
#include "print_service/launch.h"
#include "tests/wine/support/install.h"

namespace tavrel {
namespace {

using wine_test::InstallFolder;
using wine_test::read_file;

constexpr const char* kTesterSid = "S-1-5-21-0-0-0-1000";
constexpr const wchar_t* kProductKey = L"SOFTWARE\\Orlenby\\Tavrel";

// InstallDir in one registry view for the test's length.
class InstallDirValue {
 public:
  InstallDirValue(const std::wstring& folder, REGSAM view) : view_(view) {
    HKEY key = nullptr;
    ok_ = RegCreateKeyExW(HKEY_LOCAL_MACHINE, kProductKey, 0, nullptr, 0, KEY_SET_VALUE | view,
                          nullptr, &key, nullptr) == ERROR_SUCCESS;
    if (!ok_) return;
    ok_ =
        RegSetValueExW(key, L"InstallDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                       static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    RegCloseKey(key);
  }
  ~InstallDirValue() { RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kProductKey, view_, 0); }
  bool ok() const { return ok_; }

 private:
  REGSAM view_;
  bool ok_ = false;
};

std::string own_local_app_data() {
  wchar_t* path = nullptr;
  SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &path);
  std::string text = win32::string_from_wide_ptr(path);
  CoTaskMemFree(path);
  return text;
}

// What the recorder of version 1.0 got, once it has run (at most 20 s).
std::vector<std::u16string> wait_for_recording(const InstallFolder& install) {
  for (int i = 0; i < 200; ++i) {
    if (auto recorded = install.recorded(L"1.0")) return *recorded;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ADD_FAILURE() << "the launcher did not run tavrel-cli.exe";
  return {};
}

class DeliveryUnderWine : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(win32::duplicate_own_token()) << "no token to act with";
    sessions.sessions = {{1, kSessionActive, "tester", kTesterSid}};
    sessions.token_source = [](const memory::MemorySessions::Session&) {
      return win32::duplicate_own_token();
    };
    Sessions* real_sessions = platform.sessions;
    sessions.app_data_source = [real_sessions](const UserToken& token) {
      return real_sessions->local_app_data(token);
    };
    platform.sessions = &sessions;
    platform.identity = &identity;
    spool_folder = wine_test::scratch_folder("deliver-spool");
    spool = win32::narrow(spool_folder) + "\\print-1-1.pdf";
    const HANDLE file = CreateFileW(win32::wide(spool).c_str(), GENERIC_WRITE, 0, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    CloseHandle(file);
    job_folder = concat(own_local_app_data(), "\\Orlenby\\Tavrel\\printouts\\job-17-",
                        static_cast<uint32_t>(GetCurrentProcessId()));
  }
  void TearDown() override {
    wine_test::remove_tree(win32::wide(job_folder));
    wine_test::remove_tree(spool_folder);
  }

  void delivery_copies_and_the_launcher_runs_with_the_path();
  void launcher_start_needs_a_real_launcher_in_the_64_bit_view();

  memory::MemorySessions sessions;
  Platform platform = win32::platform();
  memory::RecordedSidIdentity identity{*platform.identity};
  std::wstring spool_folder;
  std::string spool;
  std::string job_folder;
  std::string content = std::string(8192 * 3 + 5, 'p') + "%%EOF";
  PrintoutOwner owner{"tester", kTesterSid, "Microsoft Word - Wine report.docx", 17};
};

// One test in all, since every step of it writes the product's InstallDir.
TEST_F(DeliveryUnderWine, CopiesIntoARealJobFolderAndStartsOnlyARealLauncher) {
  launcher_start_needs_a_real_launcher_in_the_64_bit_view();
  if (HasFatalFailure()) return;
  delivery_copies_and_the_launcher_runs_with_the_path();
}

void DeliveryUnderWine::delivery_copies_and_the_launcher_runs_with_the_path() {
  InstallFolder install("deliver with space");
  ASSERT_TRUE(install.add_version(L"1.0"));
  auto value = std::make_unique<InstallDirValue>(install.folder(), KEY_WOW64_64KEY);
  ASSERT_TRUE(value->ok());

  const auto got = deliver_printout(platform, owner, spool);
  ASSERT_TRUE(got) << got.error().message;
  EXPECT_EQ(*got, job_folder + "\\Wine report.pdf");
  EXPECT_EQ(read_file(*got), content);
  EXPECT_EQ(read_file(spool), content);  // the caller removes it

  // The launcher runs by itself; its recorder shows the one argument.
  EXPECT_EQ(wait_for_recording(install), std::vector<std::u16string>{utf16_from_utf8(*got)});

  // The same title again, the owner known by name only, lands beside it
  // with the number 2; InstallDir is read again, so a new one counts.
  owner.sid.clear();
  InstallFolder next("deliver-next");
  ASSERT_TRUE(next.add_version(L"1.0"));
  value.reset();  // its key goes first, then the new value is written
  value = std::make_unique<InstallDirValue>(next.folder(), KEY_WOW64_64KEY);
  ASSERT_TRUE(value->ok());
  const auto second = deliver_printout(platform, owner, spool);
  ASSERT_TRUE(second) << second.error().message;
  EXPECT_EQ(*second, job_folder + "\\Wine report (2).pdf");
  EXPECT_EQ(wait_for_recording(next), std::vector<std::u16string>{utf16_from_utf8(*second)});
  EXPECT_EQ(sessions.open_tokens(), 0);
  // The thread acts as itself again: it has no impersonation token.
  HANDLE thread_token = nullptr;
  EXPECT_FALSE(OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &thread_token));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_TOKEN));
}

void DeliveryUnderWine::launcher_start_needs_a_real_launcher_in_the_64_bit_view() {
  auto token = win32::duplicate_own_token();
  ASSERT_TRUE(token);
  const std::string not_recorded = "Tavrel's install folder isn't recorded";
  {
    InstallFolder install("launch-32");
    InstallDirValue value(install.folder(), KEY_WOW64_32KEY);
    ASSERT_TRUE(value.ok());
    const auto started = start_launcher_in_session(platform, **token, spool, own_local_app_data());
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), not_recorded);
  }
  {
    const std::wstring folder = wine_test::scratch_folder("launch-dir");
    CreateDirectoryW((folder + L"\\Tavrel.exe").c_str(), nullptr);
    InstallDirValue value(folder, KEY_WOW64_64KEY);
    ASSERT_TRUE(value.ok());
    const auto started = start_launcher_in_session(platform, **token, spool, own_local_app_data());
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), not_recorded);
    wine_test::remove_tree(folder);
  }
  {
    const auto started = start_launcher_in_session(platform, **token, spool, own_local_app_data());
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), not_recorded);
  }
  {
    // A launcher file that is no program: the start's own OS error.
    const std::wstring folder = wine_test::scratch_folder("launch-bad");
    InstallFolder install("launch-bad-exe");
    DeleteFileW(install.launcher().c_str());
    ASSERT_TRUE(install.write(L"Tavrel.exe", "not a program"));
    InstallDirValue value(install.folder(), KEY_WOW64_64KEY);
    ASSERT_TRUE(value.ok());
    const auto started = start_launcher_in_session(platform, **token, spool, own_local_app_data());
    ASSERT_FALSE(started);
    EXPECT_NE(started.error().find(" (os error "), std::string::npos) << started.error();
    wine_test::remove_tree(folder);
  }
}

}  // namespace
}  // namespace tavrel
