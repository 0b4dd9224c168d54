// The folder check and its listing on real folders under Wine. Wine makes
// every path changeable by its owner, so every entry gets a line: the trees
// stay under 20 entries so that whole lines can be read.
#include "printer_setup/check.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "platform/win32/error.h"
#include "platform/win32/files.h"
#include "platform/win32/handles.h"
#include "platform/win32/platform.h"
#include "tests/wine/support/wine.h"

namespace tavrel {
namespace {

using Lines = std::vector<std::string>;
using win32::FileHandle;

// The owner twice (as owner and in its entry), and Everyone when the Unix
// "other" bits allow writing.
const std::string kClosed =
    ": can be changed by its owner, S-1-5-21-0-0-0-1000, S-1-5-21-0-0-0-1000";
// Built from kClosed, which must stay above it: constants in one file are initialised from top to
// bottom.
const std::string kOpen = kClosed + ", Everyone (WD)";

// Gives one more line than there are "\n" in the text: "a\nb" gives two, an empty text gives one
// empty line, and a final "\n" would add an empty last line. The tests compare whole lists, so a
// stray line break shows up.
Lines split_lines(const std::string& text) {
  Lines out;
  size_t start = 0;
  while (true) {
    const size_t end = text.find('\n', start);
    // On the last line `end` is npos, and the count npos - start is still at least as long as what
    // is left, so substr stops at the end of the text.
    out.push_back(text.substr(start, end - start));
    if (end == std::string::npos) return out;
    start = end + 1;
  }
}

// The lines for the fixture tree "check-tree" walked as `folder`: FOLDER's
// own line, its entries in the order Wine lists them, then "sub"'s.
void expect_tree_lines(const std::string& folder, const Lines& got) {
  // Six lines are the folder's own, four for its direct entries and one for the file in "sub".
  ASSERT_EQ(got.size(), 6u) << testing::PrintToString(got);
  EXPECT_EQ(got[0], folder + kClosed);
  // Only indexes 1 to 4 are sorted, since the order among direct entries is up to Wine. The
  // folder's line must stay first and the line from inside "sub" last, because the walk goes into
  // a subfolder only after it has finished the listing above it.
  Lines top(got.begin() + 1, got.begin() + 5);
  std::sort(top.begin(), top.end());
  EXPECT_EQ(top, (Lines{
                     folder + "\\closed" + kClosed,
                     folder + "\\link: a link to another place",
                     folder + "\\open-file" + kOpen,
                     folder + "\\sub" + kOpen,
                 }));
  EXPECT_EQ(got[5], folder + "\\sub\\inner" + kClosed);
}

TEST(WineCheckFolder, ReportsEachChangeableEntryAndTheLinkWithoutEnteringIt) {
  Platform platform = win32::platform();
  const long handles = win32::open_handle_count();
  const std::string folder = wine_test::fixture("check-tree");
  const Result<std::string> got = check_folder_tree(platform, folder);
  // The findings travel as the error of the result; a success would carry a message instead, which
  // is printed here if the test fails.
  ASSERT_FALSE(got) << *got;
  expect_tree_lines(folder, split_lines(got.error()));
  EXPECT_EQ(got.error().find("behind"), std::string::npos) << "the link was entered";
  EXPECT_EQ(win32::open_handle_count(), handles);
}

TEST(WineCheckFolder, FolderThatIsALinkIsWalkedAsItsTargetUnderItsOwnPath) {
  Platform platform = win32::platform();
  const std::string folder = wine_test::fixture("check-tree-link");
  const Result<std::string> got = check_folder_tree(platform, folder);
  ASSERT_FALSE(got) << *got;
  // The expected lines start with the link's own path, not its target's. A link given as the
  // starting folder is followed, unlike one met inside the tree.
  expect_tree_lines(folder, split_lines(got.error()));
}

TEST(WineCheckFolder, NoFolderGivesTheNotThereResult) {
  Platform platform = win32::platform();
  // An empty path, a path that isn't a folder and a missing one all count as success with the same
  // wording. For the empty path the text starts with the space.
  for (const std::string& folder :
       {std::string(), wine_test::fixture("check-tree\\closed"), wine_test::fixture("none")}) {
    const Result<std::string> got = check_folder_tree(platform, folder);
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(*got, folder + " isn't there yet");
  }
}

TEST(WineCheckFolder, AFolderThatCantBeListed) {
  GTEST_SKIP() << "as root under Wine a listing can't be refused (chmod 000 doesn't stop it); "
                  "the in-memory files cover the \"can't be read\" line";
}

TEST(WineCheckFolder, AnEntryWhoseNameIsntValidText) {
  const std::string folder = wine_test::fixture("lossy-tree");
  CreateDirectoryW(win32::wide(folder).c_str(), nullptr);
  // \xD800 is half of a UTF-16 surrogate pair without its partner, so it has no UTF-8 form. A hex
  // escape takes in every hex digit that follows; here the "n" ends it, while a letter from a to f
  // would become part of the number.
  const std::wstring name = win32::wide(folder) + L"\\bad\xD800name";
  FileHandle made(CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  win32::Win32Files files;
  auto listing = files.open_listing(folder);
  ASSERT_TRUE(listing) << listing.error().text;
  DirEntry entry;
  bool lossy = false;
  while ((*listing)->next(entry) == ListStep::Entry) lossy = lossy || entry.name_lossy;
  listing->reset();
  made.reset();
  DeleteFileW(name.c_str());
  if (!lossy) {
    GTEST_SKIP() << "Wine keeps names as UTF-8 on the Unix side, so a name with an unpaired "
                    "surrogate can't be listed as one; the in-memory files cover that entry";
  }
  Platform platform = win32::platform();
  const Result<std::string> got = check_folder_tree(platform, folder);
  ASSERT_FALSE(got);
  EXPECT_NE(got.error().find("bad\xEF\xBF\xBDname: can't be checked"), std::string::npos)
      << got.error();
}

// Win32 files whose listings call a hook when they end: lets the test change
// the real tree in the middle of a walk.
class HookedFiles final : public ForwardingFiles {
 public:
  HookedFiles() : ForwardingFiles(real_) {}
  // Looked up when a listing ends, not when it is opened, so a test may set it at any time before
  // that. It gets the folder's path as it was passed to open_listing.
  std::function<void(const std::string&)> on_listing_end;

  OsResult<std::unique_ptr<Listing>> open_listing(const std::string& folder) override {
    auto listing = ForwardingFiles::open_listing(folder);
    if (!listing) return listing;
    // The wrapper keeps a reference to this object, so a listing must not outlive the HookedFiles
    // that opened it. A failed open is passed on unchanged and never calls the hook.
    return std::make_unique<HookedListing>(*this, folder, std::move(*listing));
  }

 private:
  class HookedListing final : public Listing {
   public:
    HookedListing(HookedFiles& files, std::string folder, std::unique_ptr<Listing> inner)
        : files_(files), folder_(std::move(folder)), inner_(std::move(inner)) {}
    ListStep next(DirEntry& entry) override {
      const ListStep step = inner_->next(entry);
      if (step == ListStep::End && !ended_) {
        ended_ = true;
        inner_.reset();  // closed first, as a real listing would be by then
        // Runs before the caller learns of the end, so whatever the hook changes on disk is in
        // place before the walk goes on to the subfolders it has seen.
        if (files_.on_listing_end) files_.on_listing_end(folder_);
        return ListStep::End;
      }
      return ended_ ? ListStep::End : step;
    }

   private:
    HookedFiles& files_;
    std::string folder_;
    std::unique_ptr<Listing> inner_;
    bool ended_ = false;
  };

  // Bound by the base before it is made; the base only keeps the reference.
  win32::Win32Files real_;
};

// Runs a fixture script on the Unix side through Wine's "start /unix" and
// waits (up to 10 s) for the mark it leaves when done.
bool run_unix_script(const std::string& script, const std::string& mark) {
  std::wstring command = L"C:\\windows\\system32\\start.exe /unix \"" +
                         win32::wide(std::string(TAVREL_WINE_FIXTURES) + "/" + script) + L"\"";
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info = {};
  // CreateProcessW may write into the command line, so it gets the string's own writable buffer
  // and not a constant.
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &info)) {
    return false;
  }
  WaitForSingleObject(info.hProcess, 10000);
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  // start.exe can end before the script does, so its exit proves nothing and the mark is what
  // counts. The mark must not exist before the call: one left behind would be taken as done at
  // once.
  const std::wstring mark_path = win32::wide(wine_test::fixture(mark));
  // 100 tries with pauses of 100 ms make up the 10 s; the wait for start.exe above has its own
  // limit.
  for (int i = 0; i < 100; ++i) {
    if (GetFileAttributesW(mark_path.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    Sleep(100);
  }
  return false;
}

TEST(WineCheckFolder, AFolderSwappedForALinkAfterItWasPushedIsReportedNotEntered) {
  Platform platform = win32::platform();
  HookedFiles files;
  platform.files = &files;
  const std::string tree = wine_test::fixture("swap-tree");
  const std::string sub = tree + "\\sub";
  bool swapped = false;
  files.on_listing_end = [&](const std::string& folder) {
    // The hook is called for each folder whose listing ends, so the path picks out the tree
    // itself. At that moment "sub" has been listed as a real folder but not yet opened.
    if (folder == tree && !swapped) swapped = run_unix_script("swap.sh", "swapped");
  };
  const Result<std::string> got = check_folder_tree(platform, tree);
  ASSERT_TRUE(swapped) << "the folder couldn't be swapped for a link";
  // The tree is put back before the result is judged, because a failing ASSERT below would leave
  // the test at once.
  EXPECT_TRUE(run_unix_script("unswap.sh", "unswapped"));
  ASSERT_FALSE(got) << *got;
  // "sub" comes twice: once with its permissions, and once as a link, in place of the lines for
  // what is inside it.
  EXPECT_EQ(split_lines(got.error()), (Lines{
                                          tree + kClosed,
                                          sub + kClosed,
                                          sub + ": a link to another place",
                                      }));
}

TEST(WineListing, DeliversEntriesOneByOneAndFollowsLinksOnlyWhenAsked) {
  win32::Win32Files files;
  const long handles = win32::open_handle_count();
  auto empty = files.open_listing(wine_test::fixture("listing-empty"));
  ASSERT_TRUE(empty) << empty.error().text;
  DirEntry entry;
  EXPECT_EQ((*empty)->next(entry), ListStep::End);
  // Asking again after the end must give the end again.
  EXPECT_EQ((*empty)->next(entry), ListStep::End);
  // Closes the listing's handle; without this the handle count further down would be too high.
  empty->reset();

  auto listing = files.open_listing(wine_test::fixture("check-tree"));
  ASSERT_TRUE(listing) << listing.error().text;
  Lines names;
  while ((*listing)->next(entry) == ListStep::Entry) {
    names.push_back(entry.name);
    if (entry.name == "link") {
      // A listing describes the link itself, so the reparse bit is there for the walk to notice
      // before it opens anything.
      EXPECT_NE(entry.attributes & kAttributeReparsePoint, 0u);
    }
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (Lines{"closed", "link", "open-file", "sub"}));
  listing->reset();
  EXPECT_EQ(win32::open_handle_count(), handles);

  auto missing = files.open_listing(wine_test::fixture("none"));
  ASSERT_FALSE(missing);
  // Code 3 is Windows' path not found, the code for a missing folder as opposed to a missing file.
  EXPECT_TRUE(missing.error().text.ends_with("(os error 3)")) << missing.error().text;

  const std::string link = wine_test::fixture("check-tree\\link");
  const auto own = files.attributes(link);
  const auto followed = files.attributes_followed(link);
  ASSERT_TRUE(own && followed);
  EXPECT_NE(*own & kAttributeReparsePoint, 0u);
  // Masking both bits and expecting just one checks two things at once: the target is a folder,
  // and the link's own bit is gone once it is followed.
  EXPECT_EQ(*followed & (kAttributeReparsePoint | kAttributeDirectory), kAttributeDirectory);
  EXPECT_EQ(files.attributes_followed(wine_test::fixture("none")), std::nullopt);
  // Counted again because the failed open and the attribute calls must not leave a handle behind
  // either.
  EXPECT_EQ(win32::open_handle_count(), handles);
}

}  // namespace
}  // namespace tavrel
