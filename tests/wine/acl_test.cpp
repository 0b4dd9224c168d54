// The permission audit and the pipe holder on real Windows calls under Wine.
#include "shared/acl.h"

#include <windows.h>
#include <gtest/gtest.h>

#include "platform/win32/error.h"
#include "platform/win32/handles.h"
#include "platform/win32/platform.h"
#include "shared/holder.h"
#include "tests/wine/support/wine.h"

namespace tavrel {
namespace {

using List = std::vector<std::string>;

// Wine makes the owner and DACL up from the Unix mode: the owner is always
// the Wine user, and Everyone gets the rights of the "other" bits.
constexpr const char* kWineUser = "S-1-5-21-0-0-0-1000";

TEST(WineAcl, AFolderAndFileOthersMayWriteListOwnerTwiceAndEveryone) {
  Platform platform = win32::platform();
  for (const char* name : {"open-folder", "open-file"}) {
    const ChangeJudgement j = who_can_change(platform, wine_test::fixture(name));
    ASSERT_TRUE(j.changers) << name << ": " << j.problem;
    // The first item stands for ownership and the others for entries of the DACL, which is why the
    // same user comes twice. "WD" is the SDDL short form for Everyone. The comparison fixes the
    // order too.
    EXPECT_EQ(*j.changers, (List{std::string("owner ") + kWineUser, kWineUser, "WD"})) << name;
  }
}

TEST(WineAcl, AFolderAndFileOthersMayNotWriteListOnlyTheOwner) {
  Platform platform = win32::platform();
  for (const char* name : {"closed-folder", "closed-file"}) {
    const ChangeJudgement j = who_can_change(platform, wine_test::fixture(name));
    ASSERT_TRUE(j.changers) << name << ": " << j.problem;
    EXPECT_EQ(*j.changers, (List{std::string("owner ") + kWineUser, kWineUser})) << name;
  }
}

TEST(WineAcl, AMissingPathCantBeChecked) {
  Platform platform = win32::platform();
  const std::string path = wine_test::fixture("no-such-file");
  EXPECT_EQ(path_sddl(platform, path), std::nullopt);
  // A path without a readable descriptor still yields a finding, so it can't pass for one that
  // nobody may change.
  EXPECT_EQ(permission_finding(path, who_can_change(platform, path)), path + ": can't be checked");
}

TEST(WineAcl, ProgramFindingsUseTheAuditWords) {
  Platform platform = win32::platform();
  // The program doesn't exist but its folder does, so the first finding is about the file and the
  // second about the folder.
  const std::string program = wine_test::fixture("open-folder") + "\\none.exe";
  const List findings = who_can_change_program(platform, program);
  // Only the first two findings are fixed here; more may follow.
  ASSERT_GE(findings.size(), 2u);
  EXPECT_EQ(findings[0], program + ": can't be checked");
  EXPECT_EQ(findings[1], wine_test::fixture("open-folder") + " can be changed by its owner, " +
                             kWineUser + ", " + kWineUser + ", Everyone (WD)");
}

TEST(WineSystem, SystemFolderAndOwnImagePath) {
  Platform platform = win32::platform();
  EXPECT_EQ(platform.environment->system_dir(), "C:\\windows\\system32");
  const std::optional<std::string> own = platform.processes->image_path(GetCurrentProcessId());
  ASSERT_TRUE(own);
  EXPECT_TRUE(own->ends_with("\\wine_tests.exe")) << *own;
  EXPECT_EQ(platform.processes->image_path(0xFFFFFFF0u), std::nullopt);
}

TEST(WineError, OsErrorTextEndsWithTheCode) {
  EXPECT_TRUE(win32::os_error_text(5).ends_with(" (os error 5)")) << win32::os_error_text(5);
  // The code is printed as a signed 32-bit number: 0xD0000022 is 3489660962, and less 4294967296
  // that gives -805306334.
  EXPECT_TRUE(win32::os_error_text(0xD0000022u).ends_with(" (os error -805306334)"));
  const std::string unknown = win32::os_error_text(0x2FFFFFFF);
  EXPECT_TRUE(unknown.starts_with("OS Error ")) << unknown;
}

TEST(WineHandles, TheAuditLeavesNoHandleOpen) {
  Platform platform = win32::platform();
  // The results below are dropped at once, so the count at the end sees only what the calls
  // themselves left open.
  const long before = win32::open_handle_count();
  (void)who_can_change_program(platform, wine_test::fixture("open-folder") + "\\none.exe");
  (void)who_can_change(platform, wine_test::fixture("open-file"));
  (void)describe_pipe_holder(platform);
  (void)platform.processes->image_path(GetCurrentProcessId());
  EXPECT_EQ(win32::open_handle_count(), before);
}

TEST(WineHandles, SessionMemoryIsCountedLikeEveryOtherOwner) {
  wchar_t* info = nullptr;
  DWORD bytes = 0;
  ASSERT_TRUE(WTSQuerySessionInformationW(WTS_CURRENT_SERVER_HANDLE, WTS_CURRENT_SESSION,
                                          WTSUserName, &info, &bytes));
  ASSERT_NE(info, nullptr);
  // Counted after the query, so that the difference of one comes from the owner taking the buffer
  // and not from the call that allocated it.
  const long before = win32::open_handle_count();
  win32::WtsMemory owned(info);
  EXPECT_EQ(win32::open_handle_count(), before + 1);
  owned.reset();
  EXPECT_EQ(win32::open_handle_count(), before);
}

TEST(WineHandles, ClosingKeepsTheLastError) {
  win32::KernelHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  ASSERT_TRUE(event);
  // Set after the event is made, because CreateEventW sets the last error itself. Closing must
  // bring the value back, so that code can still read the error of a failed call after its owners
  // have closed.
  SetLastError(1234);
  event.reset();
  EXPECT_EQ(GetLastError(), 1234u);
}

}  // namespace
}  // namespace tavrel
