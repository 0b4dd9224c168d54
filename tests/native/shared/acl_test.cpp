/*
 * Checks how security descriptors in SDDL text are turned into a list of who can change a file,
 * and how that list becomes sentences about an installed program. Tables feed text straight to the
 * parsing and naming functions, with no machine behind them. The ProgramCheck tests then set
 * descriptors on an in-memory world and follow a program path to its folder, the folder above and
 * the launcher there. The same judgements come back as readable lines, in the order the paths were
 * checked.
 */
#include "shared/acl.h"

#include <gtest/gtest.h>

#include "platform/memory/world.h"

namespace tavrel {
namespace {

using List = std::vector<std::string>;

// A judgement written as the list, or as "problem: <text>".
List as_list(const ChangeJudgement& j) {
  // A judgement without changers carries its reason in problem. The prefix keeps that apart from
  // an empty list, which means nobody outside the administrative trustees can change the object.
  if (!j.changers) return {"problem: " + j.problem};
  return *j.changers;
}

TEST(JudgeSddl, ListsWhoCanChangeInEntryOrder) {
  struct {
    // No value stands for a descriptor that couldn't be obtained, which differs from an empty one:
    // that one is reported as having no owner.
    std::optional<std::string> sddl;
    List want;
  } cases[] = {
      {"O:BAD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)", {}},
      {"O:BUD:PAI(A;OICI;FA;;;SY)", {"owner BU"}},
      {"O:S-1-5-21-1-2-3-1001D:(A;;FA;;;S-1-5-21-1-2-3-1001)",
       {"owner S-1-5-21-1-2-3-1001", "S-1-5-21-1-2-3-1001"}},
      {"O:BUD:NO_ACCESS_CONTROL", {"everyone (no permissions are set)"}},
      {"O:BAD:PNO_ACCESS_CONTROL(A;;FA;;;BU)", {"everyone (no permissions are set)"}},
      {"O:BAD:(A;;FA;;;BU)(A;;FW;;;BU)", {"BU"}},
      {"O:BAD:(A;;FW;;;WD)(A;;FA;;;BU)(A;;GA;;;WD)", {"WD", "BU"}},
      // Inherit-only, owner stand-ins and deny entries never count.
      {"O:BAD:(A;OICIIO;FA;;;BU)", {}},
      {"O:BAD:(A;;FA;;;CO)(A;;FA;;;OW)(A;;FA;;;S-1-3-0)(A;;FA;;;S-1-3-4)", {}},
      {"O:BAD:(D;;FA;;;BU)", {}},
      {"O:BAD:(AU;SA;FA;;;BU)(ML;;NW;;;LW)", {}},
      // Object and callback allow entries count.
      {"O:BAD:(OA;;FA;;;AU)(XA;;FA;;;IU)", {"AU", "IU"}},
      // Rights: empty is 0, reading alone does not count, each change bit does.
      {"O:BAD:(A;;;;;BU)", {}},
      {"O:BAD:(A;;0x1301bf;;;AU)", {"AU"}},
      {"O:BAD:(A;;0x1200a9;;;BU)(A;;0x110;;;AU)", {}},
      {"O:BAD:(A;;0x2;;;S-1-1-0)(A;;0x4;;;BU)(A;;0x40;;;AU)(A;;0x10000;;;IU)",
       {"S-1-1-0", "BU", "AU", "IU"}},
      {"O:BAD:(A;;0x40000;;;BU)(A;;0x80000;;;AU)(A;;GW;;;WD)(A;;GA;;;IU)",
       {"BU", "AU", "WD", "IU"}},
      {"O:BAD:(A;;GRGX;;;BU)", {}},
      // Administrative trustees, by alias and by SID.
      {"O:SYD:(A;;FA;;;LA)(A;;FA;;;DA)(A;;FA;;;EA)(A;;FA;;;S-1-5-18)(A;;FA;;;S-1-5-32-544)", {}},
      {"O:S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464D:", {}},
      {"O:BAD:(A;;FA;;;S-1-5-21-1-2-3-500)(A;;FA;;;S-1-5-21-1-2-3-512)(A;;FA;;;S-1-5-21-9-8-7-519)",
       {}},
      {"O:BAD:(A;;FA;;;S-1-5-21-1-2-500)(A;;FA;;;S-1-5-21-1-2-3-4-500)(A;;FA;;;S-1-5-21-1-2-3-501)",
       {"S-1-5-21-1-2-500", "S-1-5-21-1-2-3-4-500", "S-1-5-21-1-2-3-501"}},
      // Trustees are compared as written: case matters, no alias is a SID.
      {"O:baD:(A;;FA;;;ba)(A;;FA;;;S-1-5-32-545)(A;;FA;;;BU)",
       {"owner ba", "ba", "S-1-5-32-545", "BU"}},
      // An empty owner is not administrative.
      {"O:D:(A;;FA;;;SY)", {"owner "}},
      // A system ACL after the DACL is not read.
      {"O:BAD:(A;;FA;;;SY)S:(A;;FA;;;WD)", {}},
      // Fields after the sixth are not looked at; the condition is cut at ')'.
      {"O:BAD:(XA;;FA;;;WD;(x))", {"WD"}},
      {"O:BAD:((A;;FA;;;BU))", {"BU"}},
      // Problem texts.
      {std::nullopt, {"problem: can't be checked"}},
      {"", {"problem: no owner"}},
      {"D:(A;;FA;;;WD)", {"problem: no owner"}},
      {"O::", {"problem: no owner"}},
      {"O:BA", {"problem: no permissions"}},
      {"O:BAG:SY", {"problem: no permissions"}},
      {"O:BAD:(A;;FA;;BU)", {"problem: an entry that can't be read: (A;;FA;;BU)"}},
      {"O:BAD:(A;;F;;;BU)", {"problem: rights that can't be read: F"}},
      {"O:BAD:(A;;F;;;SY)", {"problem: rights that can't be read: F"}},
      {"O:BAD:(D;;F;;;BU)", {}},
      {"O:BAD:(A;IO;F;;;BU)(A;;F;;;CO)", {}},
      // A problem drops the list begun, owner included.
      {"O:BUD:(A;;FA;;;AU)(A;;0x1G;;;WD)", {"problem: rights that can't be read: 0x1G"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(as_list(judge_sddl(c.sddl)), c.want) << c.sddl.value_or("<none>");
  }
}

// Hex allows one plus sign after the prefix and any leading zeros, but the value must fit in 32
// bits. Otherwise the text is read as two-letter codes whose bits are combined: GAGR is 0x10000000
// with 0x80000000, giving 0x90000000, and repeating FA changes nothing. Empty text is a valid 0,
// not a failure.
TEST(ParseAccessMask, ReadsHexAndTwoLetterCodes) {
  struct {
    std::string text;
    std::optional<uint32_t> want;
  } cases[] = {
      {"0x1F01FF", 0x1F01FF},
      {"FA", 0x1F01FF},
      {"FAFA", 0x1F01FF},
      {"0X+ff", 0xFF},
      {"0x0000000001", 1},
      {"0x00000000FFFFFFFF", 0xFFFFFFFF},
      {"0x", std::nullopt},
      {"0x+", std::nullopt},
      {"0x-1", std::nullopt},
      {"0x1G", std::nullopt},
      {"0x100000000", std::nullopt},
      {"0x++1", std::nullopt},
      {"0x 1", std::nullopt},
      {"fa", std::nullopt},
      {"GAX", std::nullopt},
      {"G", std::nullopt},
      {"", 0},
      {"GAGR", 0x90000000},
      {"\xc3\xa9", std::nullopt},  // non-ASCII, even length
      {"FW", 0x120116},
      {"FR", 0x120089},
      {"FX", 0x1200A0},
      {"SDRCWDWO", 0xF0000},
      {"CCDCLCSWRPWPDTLOCR", 0x1FF},
      {"GX", 0x20000000},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_access_mask(c.text), c.want) << c.text;
}

// Domain accounts match by shape: S-1-5-21-, three parts, then 500, 512 or 519. The three parts
// aren't checked as numbers and may even be empty, but their count matters, so two or four parts
// fail.
TEST(IsTrustedTrustee, KnowsTheAdministrativeTrusteesExactly) {
  for (const char* yes : {"SY", "BA", "LA", "DA", "EA", "S-1-5-18", "S-1-5-32-544",
                          "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464",
                          "S-1-5-21-1-2-3-500", "S-1-5-21-x-y-z-512", "S-1-5-21----519"}) {
    EXPECT_TRUE(is_trusted_trustee(yes)) << yes;
  }
  // Nothing is trimmed, and the "owner " prefix isn't removed, so an owner has to be tested before
  // that prefix is added.
  for (const char* no : {"", "sy", "BU", "owner SY", "S-1-5-21-1-2-500", "S-1-5-21-1-2-3-4-500",
                         "S-1-5-21-1-2-3-5000", "S-1-5-21-1-2-3-", "S-1-5-32-545", " SY"}) {
    EXPECT_FALSE(is_trusted_trustee(no)) << no;
  }
}

// A known alias or SID gets a name with the original text in brackets; other text comes back
// unchanged. An "owner " prefix is taken off first: "owner S-1-5-32-545" becomes "its owner, "
// followed by the description of S-1-5-32-545.
TEST(DescribeTrustee, NamesKnownGroupsAndKeepsTheRest) {
  struct {
    std::string text;
    std::string want;
  } cases[] = {
      {"BU", "Users (BU)"},
      {"S-1-5-32-545", "Users (S-1-5-32-545)"},
      {"AU", "Authenticated Users (AU)"},
      {"S-1-5-11", "Authenticated Users (S-1-5-11)"},
      {"WD", "Everyone (WD)"},
      {"S-1-1-0", "Everyone (S-1-1-0)"},
      {"IU", "Interactive users (IU)"},
      {"S-1-5-4", "Interactive users (S-1-5-4)"},
      {"DU", "Domain Users (DU)"},
      {"BG", "Guests (BG)"},
      {"LG", "Guests (LG)"},
      {"DG", "Guests (DG)"},
      {"PU", "Power Users (PU)"},
      {"owner S-1-5-32-545", "its owner, Users (S-1-5-32-545)"},
      {"owner S-1-5-21-1-2-3-1001", "its owner, S-1-5-21-1-2-3-1001"},
      {"S-1-5-21-1-2-3-1001", "S-1-5-21-1-2-3-1001"},
      {"everyone (no permissions are set)", "everyone (no permissions are set)"},
      {"bu", "bu"},
  };
  for (const auto& c : cases) EXPECT_EQ(describe_trustee(c.text), c.want);
}

// Whole entries are compared, so being listed as owner doesn't count as being listed: "WD" isn't
// found although "owner WD" is there.
TEST(NameListed, ComparesExactCharacters) {
  const List list{"BU", "owner WD"};
  EXPECT_TRUE(name_listed(list, "BU"));
  EXPECT_FALSE(name_listed(list, "bu"));
  EXPECT_FALSE(name_listed(list, "WD"));
  // The entry is passed without its brackets, and the message puts them back.
  EXPECT_EQ(format_unreadable_entry("A;;FA"), "an entry that can't be read: (A;;FA)");
}

class ProgramCheck : public testing::Test {
 protected:
  // Must stay above platform: members are initialised in this order, and platform is made from
  // world.
  memory::World world;
  Platform platform = world.platform();
};

TEST_F(ProgramCheck, ChecksProgramFolderFolderAboveAndLauncherInOrder) {
  // Only SY has rights here, so the program itself adds no line to the result.
  world.security.set("C:\\Tools\\Tavrel\\svc\\tavrel-print-service.exe", "O:BAD:(A;;FA;;;SY)");
  // Two findings on one path, the owner and BU, end up in a single line separated by a comma.
  world.security.set("C:\\Tools\\Tavrel\\svc",
                     "O:S-1-5-21-1-2-3-1001D:(A;;FA;;;SY)(A;OICI;0x1301bf;;;BU)");
  // The folder above can't be read at all.
  world.files.add_file("C:\\Tools\\Tavrel\\Tavrel.exe");
  // The launcher is Tavrel.exe in the folder above the program's own folder. It is looked at only
  // because the world has it as a file.
  world.security.set("C:\\Tools\\Tavrel\\Tavrel.exe", "O:BAD:(A;;FA;;;WD)");

  EXPECT_EQ(who_can_change_program(platform, "C:\\Tools\\Tavrel\\svc\\tavrel-print-service.exe"),
            (List{"C:\\Tools\\Tavrel\\svc can be changed by its owner, S-1-5-21-1-2-3-1001, "
                  "Users (BU)",
                  "C:\\Tools\\Tavrel: can't be checked",
                  "C:\\Tools\\Tavrel\\Tavrel.exe can be changed by Everyone (WD)"}));
}

TEST_F(ProgramCheck, SkipsTheLauncherWhenItIsNoFile) {
  world.files.add_folder("C:\\Tools\\Tavrel.exe");
  // If the folder were taken for the launcher, this owner would show up as a finding, so the empty
  // result below proves it was skipped.
  world.security.set("C:\\Tools\\Tavrel.exe", "O:BUD:");
  // An owner of BA and a permission list without entries give no findings.
  world.security.set("C:\\Tools\\svc\\p.exe", "O:BAD:");
  world.security.set("C:\\Tools\\svc", "O:BAD:");
  world.security.set("C:\\Tools", "O:BAD:");
  EXPECT_EQ(program_paths_to_check(platform, "C:\\Tools\\svc\\p.exe"),
            (List{"C:\\Tools\\svc\\p.exe", "C:\\Tools\\svc", "C:\\Tools"}));
  EXPECT_TRUE(who_can_change_program(platform, "C:\\Tools\\svc\\p.exe").empty());

  // If the file test itself fails, the launcher is left out and the three other paths are still
  // checked.
  world.files.faults.arm(memory::FilesOp::kIsFile, 5);
  EXPECT_EQ(program_paths_to_check(platform, "C:\\Tools\\svc\\p.exe").size(), 3u);
}

// A drive root has no folder above it, so no launcher is looked for, and C:\Tavrel.exe is left out
// although it exists.
TEST_F(ProgramCheck, AProgramInADriveRootChecksOnlyItAndTheRoot) {
  world.files.add_file("C:\\Tavrel.exe");
  EXPECT_EQ(program_paths_to_check(platform, "C:\\p.exe"), (List{"C:\\p.exe", "C:\\"}));
  // No descriptors were set, so both paths are reported as uncheckable rather than passed over.
  EXPECT_EQ(who_can_change_program(platform, "C:\\p.exe"),
            (List{"C:\\p.exe: can't be checked", "C:\\: can't be checked"}));
  // One folder down, the root becomes the folder above, so the launcher is found there. Its path
  // must have a single backslash after the drive.
  EXPECT_EQ(program_paths_to_check(platform, "C:\\svc\\p.exe"),
            (List{"C:\\svc\\p.exe", "C:\\svc", "C:\\", "C:\\Tavrel.exe"}));
}

}  // namespace
}  // namespace tavrel
