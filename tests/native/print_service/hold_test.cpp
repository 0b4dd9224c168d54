/*
 * Checks how the platform clock becomes Unix milliseconds and how an undeliverable printout is
 * kept under a held name, all in an in-memory world. The fixture makes the spool folder, fixes the
 * clock and adds one spool file; a test then calls hold_printout and reads back the files and the
 * log. The clock supplies the number in the held name, so the expected paths depend on the time
 * the fixture or the test sets.
 */
#include "print_service/hold.h"

#include <gtest/gtest.h>

#include "base/text.h"
#include "tests/support/spool.h"

namespace tavrel {
namespace {

using testing_support::kSpool;

constexpr const char* kSpoolFile = "C:\\ProgramData\\Tavrel\\Spool\\print-4242-9.pdf";
// FILETIME counts 100 ns ticks, 10,000,000 to the second. The product, 864,000,000,000, doesn't
// fit in 32 bits, hence the ull suffix.
constexpr uint64_t kOneDayTicks = 86'400ull * 10'000'000;

TEST(UnixMillis, CountsWholeMillisecondsSince1970) {
  // Part milliseconds are dropped: 30,000,000 + 20,005 ticks after the epoch is 30,020,005 /
  // 10,000 = 3002. Times before the epoch give 0 instead of wrapping round in the unsigned
  // subtraction.
  const struct {
    uint64_t filetime;
    uint64_t want;
  } cases[] = {
      {0, 0},
      {kUnixEpochFiletime - 1, 0},
      {kUnixEpochFiletime, 0},
      {kUnixEpochFiletime + 9'999, 0},
      {kUnixEpochFiletime + 10'000, 1},
      {kUnixEpochFiletime + 10'000'000 * 3 + 20'000 + 5, 3002},
      {0x8000000000000000ull, 0},  // negative as a signed count
      {0x7FFFFFFFFFFFFFFFull, (0x7FFFFFFFFFFFFFFFull - kUnixEpochFiletime) / 10'000},
  };
  for (const auto& c : cases) {
    memory::World world;
    Platform platform = world.platform();
    world.clock.set_now(c.filetime);
    EXPECT_EQ(unix_millis(platform), c.want) << c.filetime;
  }
}

class Hold : public testing::Test, public testing_support::SpoolWorld {
 protected:
  Hold() {
    EXPECT_TRUE(spool_folder(platform));
    world.clock.set_unix_ms(1'790'000'000'500);
    world.files.add_file(kSpoolFile, "printout");
  }
  std::string held(const std::string& name) { return concat(kSpool, "\\", name); }
};

TEST_F(Hold, RenamesToTheHeldNameAndLogsItsPath) {
  hold_printout(platform, kSpoolFile, 8, "a reason");
  EXPECT_EQ(world.files.content(held("held-1790000000500.pdf")), "printout");
  EXPECT_FALSE(world.files.exists(kSpoolFile));
  EXPECT_EQ(log(), std::vector<std::string>{concat("a printout of 8 bytes was held: a reason (",
                                                   held("held-1790000000500.pdf"), ")")});
}

TEST_F(Hold, NeverReplacesAnEarlierHeldPrintout) {
  // Two earlier holds in the same millisecond (or a clock set back).
  world.files.add_file(held("held-1790000000500.pdf"), "first");
  // The plain name counts as the first, so numbering starts at -2 and the next free name is -3.
  world.files.add_file(held("held-1790000000500-2.pdf"), "second");
  hold_printout(platform, kSpoolFile, 8, "r");
  EXPECT_EQ(world.files.content(held("held-1790000000500.pdf")), "first");
  EXPECT_EQ(world.files.content(held("held-1790000000500-2.pdf")), "second");
  EXPECT_EQ(world.files.content(held("held-1790000000500-3.pdf")), "printout");
  EXPECT_EQ(log().back(),
            concat("a printout of 8 bytes was held: r (", held("held-1790000000500-3.pdf"), ")"));
}

TEST_F(Hold, AFailedRenameLogsNoPathAndStillPrunes) {
  const std::string stale = held("print-4242-1.pdf");
  world.files.add_file(stale, "old");
  // One day and one second old, just past the limit for spool files, so the prune that follows the
  // hold must take it.
  world.files.set_last_write(stale, world.clock.now_filetime() - kOneDayTicks - 10'000'000);
  world.files.faults.arm(memory::FilesOp::kMove, kErrorAccessDenied);
  hold_printout(platform, kSpoolFile, 8, "r");
  EXPECT_EQ(world.files.content(kSpoolFile), "printout");  // keeps its spool name
  EXPECT_FALSE(world.files.exists(stale));
  // The order matters: the hold is logged before the prune, and its line has no path in brackets
  // because the file was not moved.
  EXPECT_EQ(log(), (std::vector<std::string>{
                       "a printout of 8 bytes was held: r",
                       "print-4242-1.pdf was removed from the spool folder (kept 30 days, or "
                       "1024 MB of held printouts, at most)"}));
}

TEST_F(Hold, BeforeNineteenSeventyTheNameIsHeldZero) {
  // One tick before the epoch unix_millis gives 0, which goes into the name as it is.
  world.clock.set_now(kUnixEpochFiletime - 1);
  hold_printout(platform, kSpoolFile, 8, "r");
  EXPECT_EQ(world.files.content(held("held-0.pdf")), "printout");
}

}  // namespace
}  // namespace tavrel
