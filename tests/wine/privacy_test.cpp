// The spool folder's computation under Wine with a real link, made on the
// Unix side, standing where the data folder should be.
#include "shared/privacy.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/memory/security.h"
#include "platform/memory/tracking.h"
#include "platform/win32/error.h"
#include "platform/win32/files.h"
#include "platform/win32/platform.h"
#include "shared/fallback.h"
#include "shared/log.h"
#include "shared/spool.h"
#include "tests/wine/support/wine.h"

namespace tavrel {
namespace {

constexpr const char* kPrivate = "O:SYD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";

// Wine keeps no file security, so it is kept in memory; and there, read by
// its path, the link's security would pass as private. The link is still
// never taken: what stands at the data folder's place is opened itself.
TEST(WinePrivacy, ALinkInTheDataFoldersPlaceIsNeverTaken) {
  const std::string program_data = wine_test::fixture("link-data\\ProgramData");
  const std::string data = join_path(program_data, "Tavrel");
  const std::string elsewhere = wine_test::fixture("link-data\\elsewhere");
  Platform platform = win32::platform();
  memory::MemoryFileSecurity security;
  memory::TrackingFiles files(*platform.files, security);
  platform.files = &files;
  platform.security = &security;
  security.set(data, kPrivate);
  security.set(join_path(data, "Spool"), kPrivate);
  const auto before = files.attributes(data);
  ASSERT_TRUE(before);
  ASSERT_NE(*before & kAttributeReparsePoint, 0u) << "the fixture's link is missing";
  SetEnvironmentVariableW(L"ProgramData", win32::wide(program_data).c_str());

  SpoolFolderCache cache;
  const auto spool = spool_folder(platform, cache);
  SetEnvironmentVariableW(L"ProgramData", nullptr);

  ASSERT_TRUE(spool);
  const auto now = files.attributes(data);
  // A dangling link has no attributes under Wine.
  const bool link_stayed = !now || (*now & kAttributeReparsePoint) != 0;
  // Windows moves a link itself aside; Wine's rename moves the folder it
  // leads to instead, and the link, left dangling, blocks the data folder.
  std::string target = elsewhere;
  if (link_stayed) {
    EXPECT_TRUE(is_fallback_name(last_component(*spool))) << *spool;
    const auto in_program_data = files.list(program_data);
    ASSERT_TRUE(in_program_data);
    for (const DirEntry& entry : *in_program_data) {
      if (entry.name.starts_with("Tavrel.moved-")) target = join_path(program_data, entry.name);
    }
  } else {
    EXPECT_EQ(*spool, join_path(data, "Spool"));
  }
  // Wherever the link led, nothing was made or written there.
  const auto entries = files.list(target);
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 1u) << target;
  EXPECT_EQ((*entries)[0].name, "Spool");
  const auto in_spool = files.list(join_path(target, "Spool"));
  ASSERT_TRUE(in_spool);
  EXPECT_TRUE(in_spool->empty());
  // The spool folder in use is a plain folder, and so is the one above it.
  EXPECT_EQ(path_kind(platform, *spool), PathKind::Directory);
  EXPECT_EQ(path_kind(platform, std::string(std::string_view(*spool).substr(
                                    0, spool->size() - last_component(*spool).size() - 1))),
            PathKind::Directory);
  const auto texts = wine_test::log_texts(wine_test::read_file(join_path(*spool, "printer.log")));
  ASSERT_FALSE(texts.empty());
  EXPECT_TRUE(texts[0].starts_with(data + " wasn't only SYSTEM's and Administrators'")) << texts[0];
}

}  // namespace
}  // namespace tavrel
