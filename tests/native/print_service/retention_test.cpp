/*
 * Checks which files leave the spool folder and when. A directory listing is turned into entries
 * with an age and a size, spool_removals picks names from those, and prune_spool_folder deletes
 * and logs them; the daily loop repeats that until stop_requested is set. The first two steps are
 * tested on plain data, the rest on an in-memory folder whose clock moves without real waiting.
 * Ages are in whole seconds, file times in 100 ns ticks.
 */
#include "print_service/retention.h"

#include <gtest/gtest.h>

#include "base/text.h"
#include "print_service/flags.h"
#include "tests/support/spool.h"

namespace tavrel {
namespace {

using testing_support::kSpool;

// The same amount as the 1024 MB named in the log line.
constexpr uint64_t kGiB = 1'073'741'824;
constexpr uint64_t kSecond = 10'000'000;

std::vector<SpoolEntry> entries(std::initializer_list<SpoolEntry> list) { return list; }

TEST(SpoolRemovals, ByAgeInListingOrderThenBySizeOldestFirst) {
  // Both age limits are exclusive: 86,400 s for print- files and 2,592,000 s (30 days) for held-
  // ones. Size is looked at afterwards, for the held files that age has left. With 1, 1/4 and 1/4
  // GiB the total is 1.5; removing held-o gives 1.25 and held-m gives 1, which is within the
  // limit, so held-y stays.
  const struct {
    const char* what;
    std::vector<SpoolEntry> listing;
    std::vector<std::string> want;
  } cases[] = {
      {"a spool file at one day stays, one second more goes",
       entries({{"print-1-1.pdf", 86'400, 5}, {"print-1-2.pdf", 86'401, 5}}),
       {"print-1-2.pdf"}},
      {"a held printout at 30 days stays, one second more goes",
       entries({{"held-1.pdf", 2'592'000, 5}, {"held-2.pdf", 2'592'001, 5}}),
       {"held-2.pdf"}},
      {"other names and other letter case are left alone",
       entries({{"printer.log", 9'999'999, 5},
                {"Print-1.pdf", 9'999'999, 5},
                {"held-1.PDF", 9'999'999, 5},
                {"HELD-1.pdf", 9'999'999, 5},
                {".pdf", 9'999'999, 5},
                {"job-1.pdf", 9'999'999, 5}}),
       {}},
      {"exactly 1 GiB held in all: nothing by size",
       entries({{"held-1.pdf", 10, kGiB / 2}, {"held-2.pdf", 20, kGiB / 2}}),
       {}},
      {"one byte more: the oldest goes",
       entries({{"held-1.pdf", 10, kGiB / 2}, {"held-2.pdf", 20, kGiB / 2 + 1}}),
       {"held-2.pdf"}},
      {"removal by size goes on oldest to youngest until within the limit",
       entries(
           {{"held-y.pdf", 1, kGiB}, {"held-o.pdf", 30, kGiB / 4}, {"held-m.pdf", 20, kGiB / 4}}),
       {"held-o.pdf", "held-m.pdf"}},
      {"equal ages: the one listed first goes first",
       entries({{"held-a.pdf", 7, kGiB}, {"held-b.pdf", 7, kGiB}}),
       {"held-a.pdf"}},
      {"a single file above the limit goes whole",
       entries({{"held-a.pdf", 1, 2 * kGiB}}),
       {"held-a.pdf"}},
      {"held printouts removed by age don't count toward the total",
       entries({{"held-old.pdf", 2'592'001, kGiB},
                {"held-new.pdf", 1, kGiB},
                {"print-9.pdf", 99'999, 1}}),
       {"held-old.pdf", "print-9.pdf"}},
      {"sizes above 4 GiB are counted in full",
       entries({{"held-a.pdf", 5, 5 * kGiB}, {"held-b.pdf", 4, 1}}),
       {"held-a.pdf"}},
  };
  // Compares whole lists, so the order of removal counts as well as the names.
  for (const auto& c : cases) EXPECT_EQ(spool_removals(c.listing), c.want) << c.what;
}

TEST(ReadSpoolEntry, RegularFilesOnlyWithAgeAndSize) {
  // The moment ages are measured from, 1,000 s after tick 0, which is why a last write of 0 gives
  // an age of 1000. A file written later than this gets age 0; a plain unsigned subtraction would
  // wrap to a huge age and have it deleted.
  const uint64_t start = 1'000 * kSecond;
  const struct {
    const char* what;
    // The last member is the reparse tag. The attribute alone doesn't rule an entry out: the tag
    // separates links, which are skipped, from other reparse points, which count as files.
    DirEntry entry;
    std::optional<uint64_t> age;  // none: not an entry
  } cases[] = {
      {"a file", {"a.pdf", kAttributeArchive, 5, start - 90 * kSecond - 1, 0}, 90},
      {"age truncates", {"a.pdf", kAttributeArchive, 5, start - kSecond + 1, 0}, 0},
      {"written after the start", {"a.pdf", kAttributeArchive, 5, start + kSecond, 0}, 0},
      {"a folder", {"held-1.pdf", kAttributeDirectory, 0, 0, 0}, std::nullopt},
      {"a symbolic link", {"held-1.pdf", kAttributeReparsePoint, 0, 0, 0xA000000C}, std::nullopt},
      {"a junction",
       {"held-1.pdf", kAttributeReparsePoint | kAttributeDirectory, 0, 0, 0xA0000003},
       std::nullopt},
      {"a reparse point that is no link",
       {"held-1.pdf", kAttributeReparsePoint, 5, 0, 0x80000013},
       1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto got = read_spool_entry(c.entry, start);
    ASSERT_EQ(got.has_value(), c.age.has_value());
    if (!got) continue;
    EXPECT_EQ(got->age_seconds, *c.age);
    EXPECT_EQ(got->name, c.entry.name);
    EXPECT_EQ(got->size_bytes, c.entry.size);
  }
}

class Prune : public testing::Test, public testing_support::SpoolWorld {
 protected:
  Prune() { EXPECT_TRUE(spool_folder(platform)); }

  // The age is counted back from the clock at the time of the call. A size other than 3 is just
  // set on the file, so a 1 GiB printout needs no such content in memory.
  void add(const std::string& name, uint64_t age_seconds, uint64_t size = 3) {
    const std::string path = concat(kSpool, "\\", name);
    world.files.add_file(path, "pdf");
    if (size != 3) world.files.set_size(path, size);
    world.files.set_last_write(path, world.clock.now_filetime() - age_seconds * kSecond);
  }
  static std::string removed(const std::string& name) {
    return name +
           " was removed from the spool folder (kept 30 days, or 1024 MB of held printouts, at "
           "most)";
  }
};

TEST_F(Prune, RemovesAndLogsOnlyWhatTheRulesChoose) {
  add("print-1-1.pdf", 86'401);
  add("held-1.pdf", 2'592'001);
  // Together with held-3 this is one byte over the limit. held-3 is older, 20 s against 10 s, so
  // it goes, and the exact 1 GiB left may stay.
  add("held-2.pdf", 10, kGiB);
  add("held-3.pdf", 20, 1);
  add("print-1-2.pdf", 5);
  // The link and the folder below have names that fit the held pattern; they stay because they are
  // not regular files.
  world.files.add_link(concat(kSpool, "\\held-link.pdf"), /*to_file=*/true);
  world.files.add_folder(concat(kSpool, "\\held-dir.pdf"));
  prune_spool_folder(platform);
  EXPECT_EQ(spool_files(), (std::vector<std::string>{"held-2.pdf", "print-1-2.pdf", "held-link.pdf",
                                                     "held-dir.pdf"}));
  EXPECT_EQ(log(), (std::vector<std::string>{removed("print-1-1.pdf"), removed("held-1.pdf"),
                                             removed("held-3.pdf")}));
}

TEST_F(Prune, AFileThatCannotBeDeletedIsSkippedInSilence) {
  add("print-1-1.pdf", 86'401);
  add("print-1-2.pdf", 86'401);
  // The fault is used up by the first delete, so the second file shows that pruning carries on
  // after a failure.
  world.files.faults.arm(memory::FilesOp::kRemoveFile, kErrorAccessDenied);
  prune_spool_folder(platform);
  EXPECT_EQ(spool_files(), std::vector<std::string>{"print-1-1.pdf"});
  EXPECT_EQ(log(), std::vector<std::string>{removed("print-1-2.pdf")});
}

TEST_F(Prune, AnUnlistableFolderIsLeftAlone) {
  add("print-1-1.pdf", 86'401);
  world.files.faults.arm(memory::FilesOp::kList, kErrorAccessDenied);
  prune_spool_folder(platform);
  EXPECT_EQ(spool_files(), std::vector<std::string>{"print-1-1.pdf"});
  EXPECT_TRUE(log().empty());
}

TEST_F(Prune, AListingThatFailsPartWayPrunesWhatItGave) {
  add("print-1-1.pdf", 86'401);
  add("print-1-2.pdf", 86'401);
  add("print-1-3.pdf", 86'401);
  // The listing breaks off after its first entry.
  world.files.faults.arm_after(memory::FilesOp::kListUntilFailure, 1, kErrorAccessDenied);
  // All three files are old enough to go, but just the first was listed. The other two wait for a
  // later prune.
  prune_spool_folder(platform);
  EXPECT_EQ(spool_files(), (std::vector<std::string>{"print-1-2.pdf", "print-1-3.pdf"}));
  EXPECT_EQ(log(), std::vector<std::string>{removed("print-1-1.pdf")});
}

TEST_F(Prune, TheDailyLoopReturnsAtOnceWhenStopIsAlreadyRequested) {
  // Set before the call because the loop runs on this thread and would otherwise start its first
  // sleep.
  stop_requested.store(true);
  daily_prune_loop(platform);
  EXPECT_EQ(world.clock.slept_ms(), 0u);
}

TEST_F(Prune, TheDailyLoopPrunesAfterOneDayOfFiveSecondStepsAndStops) {
  // The file passes the one-day limit in the 81st sleep, at 86,000 + 405 s. A prune at any step
  // from then to the end of the day would remove it too soon and be caught below.
  add("print-1-1.pdf", 86'000);  // old enough only once the day has passed
  int sleeps = 0;
  bool removed_early = false;
  int first_sleep_after_removal = 0;  // the prune after sleep n is seen in sleep n + 1
  // Called from inside the loop's sleep, so it sees the folder as the work before that sleep left
  // it. One day is 17,280 steps of 5 s.
  world.clock.on_sleep = [&](uint32_t ms) {
    EXPECT_EQ(ms, kPruneStepMs);
    ++sleeps;
    const bool removed = !world.files.exists(concat(kSpool, "\\print-1-1.pdf"));
    if (sleeps < 17'280 && removed) removed_early = true;
    if (removed && first_sleep_after_removal == 0) first_sleep_after_removal = sleeps;
    // Ends the loop, which would otherwise go on into the next day. One sleep past the full day is
    // enough to see the result of the first prune.
    if (sleeps == 17'281) stop_requested.store(true);
  };
  daily_prune_loop(platform);
  EXPECT_FALSE(removed_early);
  EXPECT_EQ(first_sleep_after_removal, 17'281) << "the first prune comes after 17,280 sleeps";
  EXPECT_EQ(sleeps, 17'281);
  EXPECT_FALSE(world.files.exists(concat(kSpool, "\\print-1-1.pdf")));
  EXPECT_EQ(log(), std::vector<std::string>{removed("print-1-1.pdf")});
}

}  // namespace
}  // namespace tavrel
