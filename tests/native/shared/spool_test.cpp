// The spool-folder computation (repair, moving aside, fallbacks, where its
// messages go) on the in-memory platform.
#include "shared/spool.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>

#include "platform/memory/world.h"
#include "shared/fallback.h"
#include "shared/log.h"
#include "shared/repair.h"
#include "tests/support/log.h"

namespace tavrel {
namespace {

// Also the exact text that the folders made by spool_folder end up with, which is why the tests
// can compare descriptors as strings.
const std::string kPrivate = "O:SYD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
// Owner SYSTEM, but the DACL is inherited and lets Users in.
const std::string kWidened = "O:SYD:AI(A;OICI;FA;;;SY)(A;OICI;FA;;;BU)";
// The DACL alone would pass. Windows lets an owner rewrite the DACL at will, so setting a new one
// wouldn't keep this user out: such a folder is moved aside and not repaired.
const std::string kUserOwned = "O:S-1-5-21-1-2-3-1001D:P(A;OICI;FA;;;SY)";

// Each random byte becomes two lower-case hex digits, so 12 bytes give 24 digits after the prefix.
TEST(FolderNames, FallbackAndMovedAside) {
  const unsigned char bytes[kFallbackRandomBytes] = {0x00, 0x01, 0xab, 0xff, 0x10, 0x20,
                                                     0x30, 0x40, 0x50, 0x60, 0x7f, 0x80};
  EXPECT_EQ(fallback_name(bytes),
            "Tavrel-Spool-0001abff102030405060"
            "7f80");
  // The prefix alone decides, case included: the bare prefix counts, and a lower-case spelling
  // doesn't.
  struct {
    std::string name;
    bool want;
  } names[] = {{"Tavrel-Spool-", true},
               {"Tavrel-Spool-x", true},
               {"tavrel-spool-x", false},
               {"Tavrel-Spool", false},
               {"xTavrel-Spool-", false}};
  for (const auto& c : names) EXPECT_EQ(is_fallback_name(c.name), c.want) << c.name;
  EXPECT_EQ(moved_aside_path("C:\\ProgramData\\Tavrel", 1790000000),
            "C:\\ProgramData\\Tavrel.moved-1790000000");
  // A bare name gets the same suffix; no folder part is needed.
  EXPECT_EQ(moved_aside_path("Tavrel", 5), "Tavrel.moved-5");
  // The seconds of a moved-aside name are whole seconds since 1970.
  EXPECT_EQ(unix_millis_from_filetime(kUnixEpochFiletime + 12'345'678) / 1000, 1u);
  // 12'345'678 ticks of 100 ns are about 1.23 s, hence the 1 above. A time before 1970 gives 0 and
  // doesn't wrap round to a huge number.
  EXPECT_EQ(unix_millis_from_filetime(1) / 1000, 0u);
}

// The route follows from the folder's name: a fallback name sends messages to both places, the
// usual spool folder to its log alone, and no folder leaves the event log.
TEST(MessageRoute, FollowsTheOutcome) {
  EXPECT_EQ(message_route("C:\\ProgramData\\Tavrel\\Spool"), MessageRoute::LogOnly);
  EXPECT_EQ(message_route("C:\\ProgramData\\Tavrel-Spool-00"), MessageRoute::LogAndEvent);
  EXPECT_EQ(message_route("C:\\ProgramData\\Tavrel-Spool-"), MessageRoute::LogAndEvent);
  EXPECT_EQ(message_route(std::nullopt), MessageRoute::EventOnly);
}

// Random bytes that fail by throwing, as an internal failure would.
class ThrowingRandom final : public Random {
 public:
  // A failed OsStatus is an expected outcome and leads to a refusal that is tried again. An
  // exception takes the other path, which sets cache.broken.
  OsStatus fill(unsigned char*, size_t) override { throw std::runtime_error("internal"); }
};

class SpoolFolder : public testing::Test {
 protected:
  static constexpr const char* kData = "C:\\ProgramData\\Tavrel";
  static constexpr const char* kSpool = "C:\\ProgramData\\Tavrel\\Spool";
  static constexpr uint64_t kNowSeconds = 1'790'000'000;

  SpoolFolder() { reset(); }
  // A fresh world with an empty ProgramData, and an empty cache.
  void reset() {
    owned = std::make_unique<memory::World>();
    world = owned.get();
    // Taken again each time, since the old Platform belongs to the world just destroyed.
    platform = world->platform();
    // Both fields have to be cleared: a path left over could be served from the last case, and a
    // broken cache answers nullopt for good.
    cache.path.reset();
    cache.broken = false;
    world->environment.set("ProgramData", "C:\\ProgramData");
    world->files.add_folder("C:\\ProgramData");
    // The 999 ms put the clock just short of the next second, so a moved-aside name that rounded
    // up would end in 1790000001.
    world->clock.set_unix_ms(kNowSeconds * 1000 + 999);
  }
  // A folder as if made by someone else, with this SDDL text.
  void add_folder(const std::string& path, const std::string& sddl) {
    world->files.add_folder(path);
    world->security.set(path, sddl);
  }
  // Shares the fixture's cache, so a second call within a test goes through the cached path.
  std::optional<std::string> spool() { return spool_folder(platform, cache); }
  // The log lines' texts (without stamp and CR LF) in `folder`'s printer.log.
  std::vector<std::string> log_texts(const std::string& folder) {
    // A missing log reads as empty, so an empty result means no messages, whether or not
    // printer.log exists.
    return testing_support::log_texts(
        world->files.content(join_path(folder, "printer.log")).value_or(""));
  }
  // The fallback path for one draw of the memory world's random source, whose bytes count up from
  // the number of the draw. Draw 1 gives 01, 02 up to 0c, so the name is
  // Tavrel-Spool-0102030405060708090a0b0c.
  std::string fallback(int draw) {
    unsigned char bytes[kFallbackRandomBytes];
    for (size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<unsigned char>(draw + i);
    return join_path("C:\\ProgramData", fallback_name(bytes));
  }

  std::unique_ptr<memory::World> owned;
  memory::World* world = nullptr;
  Platform platform;
  SpoolFolderCache cache;
};

TEST_F(SpoolFolder, MakesBothFoldersPrivateWithoutMessages) {
  EXPECT_EQ(spool(), kSpool);
  EXPECT_EQ(world->security.path_sddl(kData), kPrivate);
  EXPECT_EQ(world->security.path_sddl(kSpool), kPrivate);
  EXPECT_TRUE(log_texts(kSpool).empty());
  EXPECT_TRUE(world->eventlog.events().empty());
  // Neither a fallback nor a moved-aside folder is left beside it.
  EXPECT_EQ(world->files.names_in("C:\\ProgramData"), std::vector<std::string>{"Tavrel"});
}

TEST_F(SpoolFolder, ServesTheCachedFolderWithoutTestingItAgain) {
  add_folder(kData, kPrivate);
  add_folder(kSpool, kPrivate);
  ASSERT_EQ(spool(), kSpool);
  // The count so far is the baseline: the cached call must add no read of a descriptor. It does
  // still read attributes, which is how a deleted folder or a junction is noticed.
  const int reads = world->security.reads();
  world->security.set(kSpool, kWidened);  // widened later: still served
  EXPECT_EQ(spool(), kSpool);
  EXPECT_EQ(world->security.reads(), reads);
  EXPECT_TRUE(world->eventlog.events().empty());
}

// A user who owns the data folder swaps it for a junction to a private
// folder right after one of the service's reads of it: whenever that falls,
// the junction is never taken for the data folder, but moved aside.
TEST_F(SpoolFolder, ADataFolderSwappedForAJunctionBetweenTwoReadsIsNeverTaken) {
  for (int swap_after : {1, 2, 3}) {
    reset();
    add_folder(kData, kUserOwned);
    int reads = 0;
    world->files.after_attributes_read = [&](const std::string& path) {
      // Reads of other paths stop at the first test and aren't counted. Since the count has to
      // equal swap_after, the swap happens exactly once, after the first, second or third read of
      // the data folder.
      if (memory::path_key(path) != memory::path_key(kData) || ++reads != swap_after) return;
      world->files.add_link(kData, /*to_file=*/false);
      // Read by path through the junction, the security is its target's.
      world->security.set(kData, kPrivate);
    };
    EXPECT_EQ(spool(), kSpool) << swap_after;
    // Taken off before the checks, whose own attribute reads would otherwise run the hook.
    world->files.after_attributes_read = nullptr;
    // The data path is a real folder again, and under the moved-aside name stands the junction
    // itself.
    EXPECT_EQ(world->files.attributes(kData), kAttributeDirectory) << swap_after;
    const std::string moved = "C:\\ProgramData\\Tavrel.moved-" + std::to_string(kNowSeconds);
    EXPECT_EQ(world->files.attributes(moved), kAttributeReparsePoint | kAttributeDirectory)
        << swap_after;
    EXPECT_EQ(log_texts(kSpool),
              std::vector<std::string>{std::string(kData) +
                                       " wasn't only SYSTEM's and Administrators' (its owner, its "
                                       "permissions, or a link to elsewhere): moved to " +
                                       moved + " and made again"})
        << swap_after;
  }
}

// The data folder made a junction after the spool folder was cached: the
// cached path would now lead wherever the junction points, so it is no
// longer served; the junction is moved aside and both folders made again.
TEST_F(SpoolFolder, ACachedSpoolFolderIsDroppedOnceTheDataFolderIsAJunction) {
  ASSERT_EQ(spool(), kSpool);
  int reads = 0;
  world->files.after_attributes_read = [&](const std::string&) { ++reads; };
  ASSERT_EQ(spool(), kSpool);
  EXPECT_EQ(reads, 2);  // the spool folder and the data folder, nothing more
  world->files.after_attributes_read = nullptr;

  world->files.add_link(kData, /*to_file=*/false);
  world->security.set(kSpool, kUserOwned);  // the folder the junction now leads to
  EXPECT_EQ(spool(), kSpool);
  EXPECT_EQ(world->files.attributes(kData), kAttributeDirectory);
  EXPECT_EQ(world->security.path_sddl(kSpool), kPrivate);
  const std::string moved = "C:\\ProgramData\\Tavrel.moved-" + std::to_string(kNowSeconds);
  // What stood below the data path went along with the junction, so the Spool folder now in use is
  // a new one.
  EXPECT_TRUE(world->files.exists(moved + "\\Spool"));
  const auto texts = log_texts(kSpool);
  // One message, about the data folder. Making the spool folder anew below it isn't reported.
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find("moved to " + moved), std::string::npos) << texts[0];
}

// A cached path is served while its folder exists. Once it is gone the whole computation runs
// again, and a folder that is merely missing is made without a word, as on a first run.
TEST_F(SpoolFolder, BuildsADeletedFolderAgainWithoutMessage) {
  ASSERT_EQ(spool(), kSpool);
  ASSERT_TRUE(world->files.remove_directory(kSpool));
  EXPECT_EQ(spool(), kSpool);
  EXPECT_TRUE(world->files.is_folder(kSpool));
  EXPECT_TRUE(log_texts(kSpool).empty());
}

// Repair is possible because the owner is already SYSTEM: setting a protected DACL is enough. The
// folder stays where it is, and so do the files in it.
TEST_F(SpoolFolder, RepairsAWidenedDataFolderInPlace) {
  add_folder(kData, kWidened);
  world->files.add_file(join_path(kData, "keep.txt"), "kept");
  EXPECT_EQ(spool(), kSpool);
  EXPECT_EQ(world->security.path_sddl(kData), "O:SYD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)");
  EXPECT_EQ(world->files.content(join_path(kData, "keep.txt")), "kept");
  EXPECT_EQ(log_texts(kSpool),
            std::vector<std::string>{std::string(kData) +
                                     " let other users in; now only SYSTEM and Administrators "
                                     "can use it"});
  EXPECT_TRUE(world->eventlog.events().empty());
}

// Whatever the reason, the outcome has the same shape: the old thing stands under the .moved- name
// with its descriptor as it was at the move, a private folder takes its place, and one line in the
// log tells of it. The file and the junction have no descriptor in the memory world, hence
// nullopt.
TEST_F(SpoolFolder, MovesAsideWhatCantBeRepaired) {
  const std::string moved_data = std::string(kData) + ".moved-1790000000";
  const std::string moved_spool = std::string(kSpool) + ".moved-1790000000";
  struct {
    const char* what;
    std::function<void()> arrange;
    std::string path;
    std::string moved;
    std::optional<std::string> moved_sddl;  // what was moved aside keeps its own descriptor
  } cases[] = {
      {"data folder owned by a user", [&] { add_folder(kData, kUserOwned); }, kData, moved_data,
       kUserOwned},
      {"file named like the data folder", [&] { world->files.add_file(kData, "x"); }, kData,
       moved_data, std::nullopt},
      {"junction named like the data folder",
       [&] { world->files.add_link(kData, /*to_file=*/false); }, kData, moved_data, std::nullopt},
      {"widened data folder whose DACL can't be set",
       [&] {
         // The repair is tried and fails, so the folder moves with its widened descriptor
         // unchanged.
         add_folder(kData, kWidened);
         world->security.faults.arm(memory::SecurityOp::kSetProtectedDacl, 5);
       },
       kData, moved_data, kWidened},
      {"widened data folder still not private after the repair",
       [&] {
         // The repair itself succeeds here, so what is moved aside already carries kPrivate. A
         // descriptor that can't be read counts as not private.
         add_folder(kData, kWidened);
         // The privacy test and the repair read it; the test after the repair fails.
         world->security.faults.arm_after(memory::SecurityOp::kPathSddl, 2, 5);
       },
       kData, moved_data, kPrivate},
      {"widened spool folder (never repaired)",
       [&] {
         // With a private data folder above it, the spool folder alone is moved, and stays inside
         // the data folder under its new name.
         add_folder(kData, kPrivate);
         add_folder(kSpool, kWidened);
       },
       kSpool, moved_spool, kWidened},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    reset();
    // Has to follow reset(), which replaces the world that the lambdas reach through the fixture.
    c.arrange();
    EXPECT_EQ(spool(), kSpool);
    EXPECT_TRUE(world->files.exists(c.moved));
    EXPECT_EQ(world->security.path_sddl(c.moved), c.moved_sddl);
    EXPECT_EQ(world->security.path_sddl(c.path), kPrivate);
    // The message is found in the new spool folder's log even where the spool folder itself was
    // the one moved, so it is written after the folder has been made again.
    EXPECT_EQ(log_texts(kSpool),
              std::vector<std::string>{
                  c.path +
                  " wasn't only SYSTEM's and Administrators' (its owner, its permissions, or a "
                  "link to elsewhere): moved to " +
                  c.moved + " and made again"});
    EXPECT_TRUE(world->eventlog.events().empty());
  }
}

TEST_F(SpoolFolder, FailedMoveAsideLeadsToAFallbackReportedInBothPlaces) {
  add_folder(kData, kUserOwned);
  // One failed move is enough to give up the data folder for this computation; no spool folder is
  // made below it.
  world->files.faults.arm(memory::FilesOp::kMove, 5);
  const auto got = spool();
  ASSERT_EQ(got, fallback(1));
  EXPECT_FALSE(world->files.exists(kSpool));
  const std::vector<std::string> want = {
      std::string(kData) +
          " isn't only SYSTEM's and Administrators' (its owner, its permissions, or a link to "
          "elsewhere), and it couldn't be moved aside, so it isn't used",
      "printouts are kept in " + fallback(1) +
          " instead, a folder only SYSTEM and Administrators can use"};
  EXPECT_EQ(log_texts(*got), want);
  // The same texts in the same order as in the log, because a fallback folder's messages go to
  // both places.
  EXPECT_EQ(world->eventlog.texts(), want);
  // The fallback stays in use while it exists.
  EXPECT_EQ(spool(), fallback(1));
  // Still two: serving the cached fallback reports nothing new.
  EXPECT_EQ(world->eventlog.texts().size(), 2u);
}

// The steps follow each other: a failed repair leads to moving aside, and a failed move to a
// fallback.
TEST_F(SpoolFolder, AFailedRepairAndAFailedMoveAsideLeadToAFallback) {
  add_folder(kData, kWidened);
  world->security.faults.arm(memory::SecurityOp::kSetProtectedDacl, 5);
  world->files.faults.arm(memory::FilesOp::kMove, 5);
  const auto got = spool();
  ASSERT_EQ(got, fallback(1));
  EXPECT_EQ(world->security.dacl_sets(), 1);  // the repair was tried first
  // The folder that was given up keeps its descriptor.
  EXPECT_EQ(world->security.path_sddl(kData), kWidened);
  EXPECT_EQ(log_texts(*got),
            (std::vector<std::string>{
                std::string(kData) +
                    " isn't only SYSTEM's and Administrators' (its owner, its permissions, or a "
                    "link to elsewhere), and it couldn't be moved aside, so it isn't used",
                "printouts are kept in " + fallback(1) +
                    " instead, a folder only SYSTEM and Administrators can use"}));
}

// Of the four candidates the widened one isn't private and the lower-case one lacks the exact
// prefix. The bare prefix is then listed before "-later" and wins.
TEST_F(SpoolFolder, TakesTheFirstPrivateFallbackInListingOrder) {
  world->files.add_file(kData, "in the way");
  world->files.faults.arm_always(memory::FilesOp::kMove, 5);
  add_folder("C:\\ProgramData\\Tavrel-Spool-widened", kWidened);
  add_folder("C:\\ProgramData\\tavrel-spool-case", kPrivate);
  add_folder("C:\\ProgramData\\Tavrel-Spool-", kPrivate);
  add_folder("C:\\ProgramData\\Tavrel-Spool-later", kPrivate);
  EXPECT_EQ(spool(), "C:\\ProgramData\\Tavrel-Spool-");
  // A fallback that already exists is taken without drawing random bytes for a new name.
  EXPECT_EQ(world->random.draws(), 0);
  // A fallback that isn't private is passed over, neither repaired nor moved.
  EXPECT_EQ(world->security.path_sddl("C:\\ProgramData\\Tavrel-Spool-widened"), kWidened);
}

TEST_F(SpoolFolder, AListingOfProgramDataThatFailsPartWayIsSearchedAsFarAsItWent) {
  struct {
    int entries_read;  // before the listing fails
    std::string want;
    int draws;
  } cases[] = {
      {2, "C:\\ProgramData\\Tavrel-Spool-a", 0},
      {1, "", 1},  // the private fallback was not listed: one is made
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entries_read);
    reset();
    world->files.add_file(kData, "in the way");
    world->files.faults.arm_always(memory::FilesOp::kMove, 5);
    add_folder("C:\\ProgramData\\Tavrel-Spool-a", kPrivate);
    add_folder("C:\\ProgramData\\Tavrel-Spool-b", kPrivate);
    // Lets entries_read entries through and then fails the listing. The file Tavrel comes first
    // and Tavrel-Spool-a second: with 2 entries read the fallback is found, with 1 it isn't.
    world->files.faults.arm_after(memory::FilesOp::kListUntilFailure, c.entries_read, 5);
    // An empty want stands for the newly made folder, named by the first draw.
    EXPECT_EQ(spool(), c.want.empty() ? fallback(1) : c.want);
    EXPECT_EQ(world->random.draws(), c.draws);
  }
}

TEST_F(SpoolFolder, NoFolderGoesToTheEventLogOnlyOnEveryCall) {
  const std::string refused =
      "no folder that only SYSTEM and Administrators can use could be made, so printouts are "
      "refused until one can";
  struct {
    const char* what;
    std::function<void()> arrange;
    // A failed draw ends the attempt at once, while a failed make is tried again under a new name,
    // five times in all.
    int draws;
  } cases[] = {
      {"a failed random draw", [&] { world->random.faults.arm_always(memory::RandomOp::kFill, 5); },
       1},
      {"five failed makes",
       [&] { world->files.faults.arm_always(memory::FilesOp::kCreateDirectory, 5); }, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    reset();
    world->files.add_file(kData, "in the way");
    world->files.faults.arm_always(memory::FilesOp::kMove, 5);
    c.arrange();
    EXPECT_EQ(spool(), std::nullopt);
    EXPECT_EQ(world->random.draws(), c.draws);
    const std::vector<std::string> want = {
        std::string(kData) +
            " isn't only SYSTEM's and Administrators' (its owner, its permissions, or a link to "
            "elsewhere), and it couldn't be moved aside, so it isn't used",
        refused};
    // With no folder there is no log either, so these texts can be found in the event log alone.
    EXPECT_EQ(world->eventlog.texts(), want);
    for (const EventReport& event : world->eventlog.events()) {
      EXPECT_EQ(event.source, "TavrelPrint");
      EXPECT_EQ(event.type, kEventWarningType);
      EXPECT_EQ(event.category, 0);
      EXPECT_EQ(event.id, 1u);
    }
    // None is never served: the next call computes and reports again.
    EXPECT_EQ(spool(), std::nullopt);
    EXPECT_EQ(world->random.draws(), 2 * c.draws);
    // Two texts for each of the two calls.
    EXPECT_EQ(world->eventlog.texts().size(), 4u);
    // The one entry is the file in the way: no failed attempt leaves a folder behind.
    EXPECT_EQ(world->files.names_in("C:\\ProgramData"), std::vector<std::string>{"Tavrel"});
  }
}

TEST_F(SpoolFolder, RemovesFoldersItMadeThatTurnOutNotPrivate) {
  // As under Wine: every folder is made, none keeps its descriptor.
  world->security.faults.arm_always(memory::SecurityOp::kPathSddl, 5);
  for (int call = 0; call < 3; ++call) {
    EXPECT_EQ(spool(), std::nullopt);
    // What a call makes it also removes, so calls that keep failing don't fill ProgramData with
    // folders.
    EXPECT_TRUE(world->files.names_in("C:\\ProgramData").empty());
  }
  // Five names are tried in each of the three calls.
  EXPECT_EQ(world->random.draws(), 15);
  const auto texts = world->eventlog.texts();
  // Two for each call: the data folder that couldn't be made private, and the refusal.
  ASSERT_EQ(texts.size(), 6u);
  EXPECT_EQ(texts[0], std::string(kData) +
                          " couldn't be made with permissions for SYSTEM and Administrators only");
}

// One failed make stops the data folder, and without random bytes there is no fallback. The second
// call starts again from the data folder, which can now be made, so the random source that still
// fails isn't needed.
TEST_F(SpoolFolder, ALateGoodFolderIsTakenUp) {
  world->random.faults.arm_always(memory::RandomOp::kFill, 5);
  world->files.faults.arm(memory::FilesOp::kCreateDirectory, 5);
  EXPECT_EQ(spool(), std::nullopt);
  EXPECT_EQ(spool(), kSpool);
}

TEST_F(SpoolFolder, AnInternalFailureBreaksItForGood) {
  ThrowingRandom throwing;
  platform.random = &throwing;
  world->files.add_file(kData, "in the way");
  // The failed move sends the computation on to a fallback, whose random draw then throws.
  world->files.faults.arm(memory::FilesOp::kMove, 5);
  // The exception stays inside spool_folder; the caller sees the same nullopt as for a refusal.
  EXPECT_EQ(spool(), std::nullopt);
  EXPECT_TRUE(cache.broken);
  platform.random = &world->random;
  // Both causes are now gone, so a fresh computation would succeed. The broken flag alone keeps
  // the answer at nullopt, and no folder is even tried.
  ASSERT_TRUE(world->files.remove_file(kData));
  EXPECT_EQ(spool(), std::nullopt);
  EXPECT_FALSE(world->files.exists(kData));
  // Not even the failed move is reported, unlike in the cases where the search ends in a plain
  // refusal.
  EXPECT_TRUE(world->eventlog.events().empty());
}

TEST_F(SpoolFolder, ProgramDataFromTheEnvironment) {
  struct {
    std::optional<std::string> variable;
    std::string spool;
  } cases[] = {
      {std::nullopt, "C:\\ProgramData\\Tavrel\\Spool"},
      {"D:\\Data", "D:\\Data\\Tavrel\\Spool"},
      {"", "Tavrel\\Spool"},  // set but empty: used unchanged, a relative path
  };
  for (const auto& c : cases) {
    // A cache for each case, as the fixture's would go on serving the first case's folder.
    SpoolFolderCache fresh;
    if (c.variable) {
      world->environment.set("ProgramData", *c.variable);
    } else {
      // With the variable unset, C:\ProgramData is used. That differs from a variable set to an
      // empty text.
      world->environment.unset("ProgramData");
    }
    // Both folders are there and private beforehand, so nothing is repaired or moved and the path
    // alone is under test. For the empty variable the joined path is just "Tavrel", without a
    // leading backslash.
    add_folder(join_path(c.variable.value_or("C:\\ProgramData"), "Tavrel"), kPrivate);
    add_folder(c.spool, kPrivate);
    EXPECT_EQ(spool_folder(platform, fresh), c.spool);
  }
}

}  // namespace
}  // namespace tavrel
