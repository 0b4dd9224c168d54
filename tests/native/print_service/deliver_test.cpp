/*
 * Checks how a spooled print job is copied into its owner's app data folder and handed to the
 * launcher, using an in-memory platform whose records can be read afterwards. Setup builds a world
 * in which delivery succeeds. A test changes that world or arms a fault, calls deliver(), and then
 * compares the returned path or error with what the world recorded: creators, closes,
 * impersonations, tokens and process starts. Changes have to be in place before deliver(), which
 * runs the whole delivery in one call. Tests that loop over cases build a new Setup for each, so
 * no fault or file carries over.
 */
#include "print_service/deliver.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/memory/world.h"

namespace tavrel {
namespace {

constexpr const char* kAppData = "C:\\Users\\alice\\AppData\\Local";
constexpr const char* kSpool = "C:\\ProgramData\\Tavrel\\Spool\\print-4242-1.pdf";
// The 17 is the owner's job_id, and a job_id of 0 gives job-0-4242 instead. The number 4242 also
// stands in the spool file's name, so the two paths have to be changed together.
constexpr const char* kJobFolder =
    "C:\\Users\\alice\\AppData\\Local\\Orlenby\\Tavrel\\printouts\\job-17-4242";
// The file name comes from the document title in owner: "Microsoft Word - Plan.docx" loses its
// program prefix and its extension and becomes Plan.pdf.
constexpr const char* kPrintout =
    "C:\\Users\\alice\\AppData\\Local\\Orlenby\\Tavrel\\printouts\\job-17-4242\\Plan.pdf";
constexpr const char* kInstall = "C:\\Program Files\\Tavrel";

// One delivery's world: alice signed in, her folder, a spool file, the
// launcher installed.
struct Setup {
  // The members declared below are initialised before this body runs, so spool_content is already
  // filled when the spool file is added.
  Setup() {
    // The SID equals the one in owner, so by default the session is found by SID and the name
    // doesn't have to decide.
    world.sessions.sessions = {{1, kSessionActive, "alice", "S-1-5-21-7-1001"}};
    world.sessions.app_data["alice"] = kAppData;
    world.files.add_folder("C:\\Users\\alice\\AppData\\Local");
    world.files.add_folder("C:\\ProgramData\\Tavrel\\Spool");
    world.files.add_file(kSpool, spool_content);
    // The launcher is found through this value and must exist in that folder. Without either one a
    // delivery still succeeds, but only logs that Tavrel didn't start.
    world.registry.set("SOFTWARE\\Orlenby\\Tavrel", "InstallDir", kInstall);
    world.files.add_folder(kInstall);
    world.files.add_file("C:\\Program Files\\Tavrel\\Tavrel.exe");
  }

  // Each call works on the same world, so a second delivery meets the files left by the first.
  std::expected<std::string, DeliveryError> deliver() {
    Platform p = world.platform();
    return deliver_printout(p, owner, kSpool);
  }

  // Whatever happened, nothing is left open and the process acts as itself.
  void expect_clean() {
    EXPECT_EQ(world.identity.acting_as(), "");
    // Equal counts show that each time of acting as the user was ended. The empty name above shows
    // only the state at the end.
    EXPECT_EQ(world.identity.reverts(), world.identity.impersonations());
    EXPECT_EQ(world.files.open_files(), 0);
    EXPECT_EQ(world.sessions.open_tokens(), 0);
  }

  // Everything the log sent anywhere: the log file or the event log.
  std::string logged() {
    std::string all;
    for (const std::string& text : world.eventlog.texts()) all += text + "\n";
    // A log file that was never written counts as empty text, so callers can search the result
    // without asking which of the two places was used.
    all += world.files.content("C:\\ProgramData\\Tavrel\\Spool\\printer.log").value_or("");
    return all;
  }

  memory::World world;
  // More than one copy chunk, not a multiple of it.
  std::string spool_content = std::string(8192 * 2 + 77, 'x') + "%%EOF";
  // The SID and name select the session, the title gives the file name, and the job number gives
  // the folder name and the log text. Tests clear sid to make the name decide.
  PrintoutOwner owner{"alice", "S-1-5-21-7-1001", "Microsoft Word - Plan.docx", 17};
};

// GoogleTest's Test class has a private member called Setup, there to catch a misspelt SetUp. The
// alias makes the name mean the struct again in this fixture and its tests. A plain TEST doesn't
// inherit the alias and has to write DeliverTest::Setup.
class DeliverTest : public testing::Test, public Setup {
 public:
  using Setup = tavrel::Setup;
};

TEST_F(DeliverTest, CopiesAsTheUserAndStartsTheLauncherAfterwards) {
  const auto got = deliver();
  // ASSERT leaves the test on failure. This matters because reading the value of an std::expected
  // that holds an error is undefined.
  ASSERT_TRUE(got) << got.error().message;
  EXPECT_EQ(*got, kPrintout);
  // The content has 2 * 8192 + 77 + 5 = 16466 characters, so equality also covers the later chunks
  // and a short last one.
  EXPECT_EQ(world.files.content(kPrintout), spool_content);
  // Every folder from the app data folder down and the printout were made as
  // the user, never with the service's rights.
  for (const char* made :
       {"C:\\Users\\alice\\AppData\\Local\\Orlenby",
        "C:\\Users\\alice\\AppData\\Local\\Orlenby\\Tavrel",
        "C:\\Users\\alice\\AppData\\Local\\Orlenby\\Tavrel\\printouts", kJobFolder, kPrintout}) {
    // Setup adds only the app data folder itself, so everything in this list has to be made by the
    // delivery.
    EXPECT_EQ(world.files.creator(made), "alice") << made;
  }
  ASSERT_EQ(world.processes.starts.size(), 1u);
  const auto& start = world.processes.starts[0];
  EXPECT_EQ(start.program, "C:\\Program Files\\Tavrel\\Tavrel.exe");
  // Both paths are in quotes. The program's path contains a space and would otherwise be split
  // after "C:\Program".
  EXPECT_EQ(start.command_line,
            concat("\"C:\\Program Files\\Tavrel\\Tavrel.exe\" \"", kPrintout, "\""));
  EXPECT_EQ(start.current_folder, kAppData);
  EXPECT_EQ(start.user_name, "alice");
  EXPECT_EQ(start.acting_as, "");           // started by the service, after reverting
  EXPECT_EQ(start.environment, "alice");    // the user's own environment
  EXPECT_TRUE(world.files.exists(kSpool));  // the caller removes it
  expect_clean();
}

TEST_F(DeliverTest, WithoutTheUsersEnvironmentTheLauncherStillStarts) {
  // The fault hits only the look-up of the user's environment. It must not stop the start, which
  // then goes ahead with an empty environment name in the record.
  world.processes.faults.arm(memory::ProcessesOp::kUserEnvironment, 1314);
  const auto got = deliver();
  ASSERT_TRUE(got) << got.error().message;
  ASSERT_EQ(world.processes.starts.size(), 1u);
  const auto& start = world.processes.starts[0];
  EXPECT_EQ(start.environment, "");  // the service's own
  EXPECT_EQ(start.current_folder, kAppData);
  EXPECT_EQ(start.user_name, "alice");
  EXPECT_EQ(logged().find("didn't start"), std::string::npos) << logged();
  expect_clean();
}

TEST_F(DeliverTest, ClosesThePrintoutAsTheUserAndTheSpoolFileAfterTheLauncher) {
  // A snapshot of the world at the moment a file is closed. After deliver() returns, the token is
  // closed and the impersonation over, so the order could no longer be seen.
  struct Closed {
    std::string path;
    std::string acting_as;
    size_t launcher_starts;
    int open_tokens;
  };
  std::vector<Closed> closed;
  world.files.on_close = [&](const std::string& key) {
    closed.push_back({key, world.identity.acting_as(), world.processes.starts.size(),
                      world.sessions.open_tokens()});
  };
  ASSERT_TRUE(deliver());
  // Exactly two closes, the printout and the spool file, which also makes the two indexes below
  // valid.
  ASSERT_EQ(closed.size(), 2u);
  // The new file is closed before acting as the user ends, and before the
  // launcher starts.
  EXPECT_EQ(closed[0].path, memory::path_key(kPrintout));
  EXPECT_EQ(closed[0].acting_as, "alice");
  EXPECT_EQ(closed[0].launcher_starts, 0u);
  // The spool file goes last, after the launcher's start, with the user's
  // token still open until after it.
  EXPECT_EQ(closed[1].path, memory::path_key(kSpool));
  EXPECT_EQ(closed[1].acting_as, "");
  EXPECT_EQ(closed[1].launcher_starts, 1u);
  EXPECT_EQ(closed[1].open_tokens, 1);
  expect_clean();
}

// Each case breaks one step of the delivery, roughly in the order the steps run, and expects the
// exact message. The checks after the call are the same for each case, so a new case needs only
// its arrangement, message and flag.
TEST(DeliverFailures, EachFailureGivesItsMessageAndFlagAndLeavesNothingOpen) {
  using memory::World;
  const std::string failed = "injected failure (os error 5)";
  const std::string printout_failed = concat(kPrintout, ": ", failed);
  const struct {
    const char* what;
    std::function<void(World&, PrintoutOwner&)> arrange;
    std::string message;
    // False only in the two cases where the name fits more than one account and no SID settles it.
    // In the others the owner is certain even though the delivery failed.
    bool owner_known;
  } cases[] = {
      {"no session", [](World& w, PrintoutOwner&) { w.sessions.sessions.clear(); },
       "alice isn't signed in here", true},
      {"sessions unlistable",
       [](World& w, PrintoutOwner&) {
         // A failed listing gives the same message as a list without alice.
         w.sessions.faults.arm_always(memory::SessionsOp::kList, kErrorAccessDenied);
       },
       "alice isn't signed in here", true},
      {"two same-named accounts",
       [](World& w, PrintoutOwner& o) {
         // With the SID still there, the first session would match and the second alice wouldn't
         // matter.
         o.sid.clear();
         w.sessions.sessions.push_back({2, kSessionActive, "alice", "S-1-5-21-8-1001"});
       },
       "more than one account named alice is signed in here, and Windows gave only the name",
       false},
      {"local and domain account",
       [](World& w, PrintoutOwner& o) {
         o.sid.clear();
         w.sessions.dns_domain = "corp";
         // One session is signed in, but the two look-ups give different SIDs for the same name.
         // The session's own SID matches one of them, and that still doesn't show which account
         // printed.
         w.sessions.accounts = {{"PC\\alice", {"S-1-5-21-7-1001"}},
                                {"alice@corp", {"S-1-5-21-99-1001"}}};
       },
       "two accounts are named alice on this computer (its own and the domain's), and Windows "
       "gave only the name",
       false},
      {"no token",
       [](World& w, PrintoutOwner&) {
         // The first token request passes and the second is refused. The session has to be found
         // first, since the message gives its number.
         w.sessions.faults.arm_after(memory::SessionsOp::kUserToken, 1, 1314);
       },
       "no access to alice's session 1: injected failure (os error 1314)", true},
      {"no app data folder",
       [](World& w, PrintoutOwner&) {
         w.sessions.faults.arm_always(memory::SessionsOp::kLocalAppData, 0x80070005u);
       },
       "alice's local app data folder: error 0x80070005", true},
      {"app data folder on a share",
       [](World& w, PrintoutOwner&) { w.sessions.app_data["alice"] = "\\\\host\\share\\alice"; },
       "alice's local app data folder isn't a folder on this computer: \\\\host\\share\\alice",
       true},
      {"app data folder empty", [](World& w, PrintoutOwner&) { w.sessions.app_data["alice"] = ""; },
       "alice's local app data folder isn't a folder on this computer: ", true},
      {"spool unreadable",
       [](World& w, PrintoutOwner&) { w.files.faults.arm(memory::FilesOp::kOpenRead, 5); },
       "the spooled job: " + failed, true},
      {"acting as refused",
       [](World& w, PrintoutOwner&) { w.identity.faults.arm(memory::IdentityOp::kActAsUser, 5); },
       "acting as alice: " + failed, true},
      {"job folder taken by a file", [](World& w, PrintoutOwner&) { w.files.add_file(kJobFolder); },
       concat(kJobFolder, ": injected failure (os error 183)"), true},
      {"folder above not made",
       [](World& w, PrintoutOwner&) {
         // The first call, for the job folder itself, gets past the fault but finds no parent
         // folder. The second, for a folder above, gets error 5, and the message still names the
         // job folder.
         w.files.faults.arm_after(memory::FilesOp::kCreateDirectory, 1, 5);
       },
       concat(kJobFolder, ": ", failed), true},
      {"file not created",
       [](World& w, PrintoutOwner&) { w.files.faults.arm(memory::FilesOp::kCreateNew, 5); },
       printout_failed, true},
      {"read fails midway",
       [](World& w, PrintoutOwner&) { w.files.faults.arm_after(memory::FilesOp::kRead, 1, 5); },
       printout_failed, true},
      {"write fails midway",
       [](World& w, PrintoutOwner&) { w.files.faults.arm_after(memory::FilesOp::kWrite, 1, 112); },
       concat(kPrintout, ": injected failure (os error 112)"), true},
      {"flush fails",
       [](World& w, PrintoutOwner&) { w.files.faults.arm(memory::FilesOp::kFlush, 29); },
       concat(kPrintout, ": injected failure (os error 29)"), true},
  };
  for (const auto& c : cases) {
    // A new world for each case keeps armed faults and counters from reaching the next one.
    DeliverTest::Setup setup;
    c.arrange(setup.world, setup.owner);
    std::map<std::string, std::string> closed_acting_as;
    setup.world.files.on_close = [&](const std::string& key) {
      closed_acting_as[key] = setup.world.identity.acting_as();
    };
    const auto got = setup.deliver();
    ASSERT_FALSE(got) << c.what;
    // A printout file made before the failure is closed while still acting
    // as the user; the spool file, when opened, as the service.
    if (setup.world.files.exists(kPrintout)) {
      // If the printout was never closed, the map gives an empty string here, which isn't "alice",
      // so a leaked file fails too.
      EXPECT_EQ(closed_acting_as[memory::path_key(kPrintout)], "alice") << c.what;
    }
    // The test for the key is needed because a missing entry would read as an empty string and
    // look like a close by the service.
    if (closed_acting_as.contains(memory::path_key(kSpool))) {
      EXPECT_EQ(closed_acting_as[memory::path_key(kSpool)], "") << c.what;
    }
    EXPECT_EQ(got.error().message, c.message) << c.what;
    EXPECT_EQ(got.error().owner_known, c.owner_known) << c.what;
    // Only the job folder and the copy run while acting as the user: the
    // spool file is opened, and everything before it done, as the service.
    const bool acted = c.message.rfind(kJobFolder, 0) == 0;
    EXPECT_EQ(setup.world.identity.impersonations(), acted ? 1 : 0) << c.what;
    EXPECT_TRUE(setup.world.processes.starts.empty()) << c.what;
    EXPECT_EQ(setup.world.identity.acting_as(), "") << c.what;
    EXPECT_EQ(setup.world.identity.reverts(), setup.world.identity.impersonations()) << c.what;
    EXPECT_EQ(setup.world.files.open_files(), 0) << c.what;
    EXPECT_EQ(setup.world.sessions.open_tokens(), 0) << c.what;
    // A failed delivery leaves the spooled job whole, so the document isn't lost with it.
    EXPECT_EQ(setup.world.files.content(kSpool), setup.spool_content) << c.what;
  }
}

// What counts is a letter, a colon and a backslash, with or without "\\?\" in front.
// "\\?\C:\Users\alice" passes, while "\\?\UNC\host\share" has no drive after the prefix. "C:Users"
// fails because Windows resolves it against the current folder of that drive.
TEST(LocalDrivePath, OnlyAnAbsolutePathOnALocalDriveCounts) {
  const struct {
    const char* path;
    bool local;
  } cases[] = {
      {"C:\\Users\\alice\\AppData\\Local", true},
      {"z:\\", true},
      {"\\\\?\\C:\\Users\\alice", true},
      {"\\\\host\\share\\alice", false},
      {"//host/share/alice", false},
      {"\\\\?\\UNC\\host\\share", false},
      {"\\\\.\\C:\\Users", false},
      {"\\\\.\\pipe\\x", false},
      {"\\\\?\\GLOBALROOT\\Device\\Mup\\host", false},
      {"\\\\?\\Volume{0}\\x", false},
      {"\\??\\C:\\x", false},
      {"\\Users\\alice", false},
      {"C:", false},
      {"C:Users", false},
      {"AppData\\Local", false},
      {"1:\\x", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_local_drive_path(c.path), c.local) << c.path;
}

TEST_F(DeliverTest, AShareAsTheAppDataFolderIsNeverOpened) {
  world.sessions.app_data["alice"] = "\\\\host\\share\\alice";
  int opened = 0;
  // Closes stand in for opens: no close here, together with no open file in expect_clean(), means
  // that no file was opened at all.
  world.files.on_close = [&](const std::string&) { ++opened; };
  const auto got = deliver();
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().owner_known);  // held with the job and the user's name
  // Nothing was opened, made or started, not even the spool file.
  EXPECT_EQ(opened, 0);
  EXPECT_EQ(world.identity.impersonations(), 0);
  EXPECT_FALSE(world.files.exists("\\\\host\\share\\alice\\Orlenby"));
  EXPECT_TRUE(world.processes.starts.empty());
  expect_clean();
}

TEST_F(DeliverTest, ExistingJobFolderAndTakenNamesAreNoFailure) {
  world.files.add_folder("C:\\Users\\alice\\AppData\\Local\\Orlenby\\Tavrel\\printouts");
  world.files.add_folder(kJobFolder);
  // The user's file already has the name the printout would get, so it must keep its content and
  // the printout must move to another name.
  world.files.add_file(kPrintout, "the user's own");
  auto got = deliver();
  ASSERT_TRUE(got) << got.error().message;
  // The number goes before the extension and starts at 2, since the taken name counts as the
  // first.
  EXPECT_EQ(*got, concat(kJobFolder, "\\Plan (2).pdf"));
  EXPECT_EQ(world.files.content(kPrintout), "the user's own");
  // Two printouts without a job in one run share a folder.
  owner.job_id = 0;
  const std::string shared =
      "C:\\Users\\alice\\AppData\\Local\\Orlenby\\Tavrel\\printouts\\job-0-4242";
  EXPECT_EQ(deliver().value_or(""), concat(shared, "\\Plan.pdf"));
  // The same spool file is delivered again into the same world, so the name Plan.pdf is now taken
  // by the delivery before. A failure would give an empty string and not match.
  EXPECT_EQ(deliver().value_or(""), concat(shared, "\\Plan (2).pdf"));
  expect_clean();
}

TEST_F(DeliverTest, JobFolderIsMadeWithOneCallWhenTheFoldersAboveAreThere) {
  // Each printout of a new job needs only its job folder: any further
  // create_directory call fails here, so trying the folders above first
  // would end the delivery.
  world.files.add_folder("C:\\Users\\alice\\AppData\\Local\\Orlenby\\Tavrel\\printouts");
  world.files.faults.arm_after(memory::FilesOp::kCreateDirectory, 1, kErrorAccessDenied,
                               /*count=*/-1);
  const auto got = deliver();
  ASSERT_TRUE(got) << got.error().message;
  EXPECT_EQ(*got, kPrintout);
  EXPECT_EQ(world.files.creator(kJobFolder), "alice");
  expect_clean();
}

TEST_F(DeliverTest, MissingFoldersAboveTheJobFolderAreMadeFromTheTopDown) {
  const std::string tavrel = "C:\\Users\\alice\\AppData\\Local\\Orlenby\\Tavrel";
  const struct {
    const char* what;
    std::vector<std::string> there;  // below the app data folder
  } cases[] = {
      {"none there", {}},
      {"only Orlenby", {"C:\\Users\\alice\\AppData\\Local\\Orlenby"}},
      {"up to Tavrel", {"C:\\Users\\alice\\AppData\\Local\\Orlenby", tavrel}},
  };
  for (const auto& c : cases) {
    Setup setup;
    // Folders added here weren't made by the delivery. Only printouts and the job folder are
    // missing in all three cases, so only their creator is checked below.
    for (const std::string& folder : c.there) setup.world.files.add_folder(folder);
    const auto got = setup.deliver();
    ASSERT_TRUE(got) << c.what << ": " << got.error().message;
    EXPECT_EQ(setup.world.files.content(kPrintout), setup.spool_content) << c.what;
    EXPECT_EQ(setup.world.files.creator(tavrel + "\\printouts"), "alice") << c.what;
    EXPECT_EQ(setup.world.files.creator(kJobFolder), "alice") << c.what;
  }
}

// A session's SID that can't be made text (ConvertSidToStringSidW failing)
// or an account whose SID can't be: never reported by itself, it only
// leaves the session without a SID text or the look-up without a candidate.
TEST(DeliverSidText, AnUnreadableSidOnlyLeavesTheSidTextEmpty) {
  // In the first case the owner has a SID and the session has none to compare, and the equal name
  // isn't used instead. In the second there is only the name and no account is found for it, so
  // the one session called alice is taken. In the third the look-up finds a SID that the session
  // can't be compared with, so it might be another account and the delivery is refused.
  const struct {
    const char* what;
    bool owner_sid_known;
    bool account_known;  // the name look-up finds alice's SID
    bool delivered;
    std::string message;
  } cases[] = {
      {"owner by SID: no session carries it now", true, false, false, "alice isn't signed in here"},
      {"owner by name, no candidate: the name decides", false, false, true, ""},
      {"owner by name, a candidate the session can't match", false, true, false,
       "two accounts are named alice on this computer (its own and the domain's), and Windows "
       "gave only the name"},
  };
  for (const auto& c : cases) {
    DeliverTest::Setup setup;
    // Armed for each call, so no later attempt in the same delivery can read the SID after all.
    setup.world.identity.faults.arm_always(memory::IdentityOp::kTokenSid, 1337);
    if (!c.owner_sid_known) setup.owner.sid.clear();
    if (c.account_known) setup.world.sessions.accounts["PC\\alice"] = {"S-1-5-21-7-1001"};
    const auto got = setup.deliver();
    EXPECT_EQ(static_cast<bool>(got), c.delivered) << c.what;
    if (!got) {
      EXPECT_EQ(got.error().message, c.message) << c.what;
    }
    // A delivery that fails must leave the log empty, as its error goes back to the caller. One
    // that succeeds isn't held to this.
    EXPECT_TRUE(setup.logged().empty() || c.delivered) << c.what << ": " << setup.logged();
    setup.expect_clean();
  }
}

TEST_F(DeliverTest, AFileInPlaceOfAFolderAboveFailsWithTheJobFolderNamed) {
  world.files.add_folder("C:\\Users\\alice\\AppData\\Local\\Orlenby");
  // The file stands two levels above the job folder. No fault is armed, so error 183 comes from
  // the in-memory files themselves.
  world.files.add_file("C:\\Users\\alice\\AppData\\Local\\Orlenby\\Tavrel");
  const auto got = deliver();
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message, concat(kJobFolder, ": injected failure (os error 183)"));
  EXPECT_TRUE(got.error().owner_known);
  EXPECT_FALSE(world.files.exists(kPrintout));
  expect_clean();
}

TEST_F(DeliverTest, AFileAppearingAfterTheNameTestIsNeverTruncated) {
  // The name is found free, then the user's own file appears there before
  // the printout is created: creation must refuse it and take the next name.
  world.files.faults.arm(memory::FilesOp::kCreateNew, kErrorFileExists);
  auto got = deliver();
  ASSERT_TRUE(got) << got.error().message;
  // Plan.pdf isn't in this world, so the number comes only from the refused creation. This error
  // moves on to the next name, whereas error 5 from the same call ends the delivery in the failure
  // table.
  EXPECT_EQ(*got, concat(kJobFolder, "\\Plan (2).pdf"));
  EXPECT_EQ(world.files.content(*got), spool_content);
  expect_clean();
}

TEST_F(DeliverTest, AFailedRevertEndsTheProcess) {
  // Going on as the user would be unsafe: the Win32 area ends the process,
  // the in-memory one marks it.
  world.identity.faults.arm_always(memory::IdentityOp::kRevert, kErrorAccessDenied);
  // The in-memory identity only marks the process as ended, so the call returns and its result can
  // be checked.
  ASSERT_TRUE(deliver());
  // The refused attempt is counted too. A count of one shows that the revert isn't tried again.
  EXPECT_EQ(world.identity.reverts(), 1);
  EXPECT_TRUE(world.identity.ended_process());
}

TEST_F(DeliverTest, SessionByNameWhenOnlyTheNameIsKnown) {
  owner.sid.clear();
  // One session of that name, its SID unreadable, both look-ups failing.
  world.sessions.sessions = {{3, 1, "bob", "S-1-5-21-7-1002"}, {5, 1, "Alice", ""}};
  // The owner is "alice" and the session "Alice": names match without regard to case. The app data
  // folder is then looked up by the session's spelling, so it needs an entry of its own.
  world.sessions.app_data["Alice"] = kAppData;
  auto got = deliver();
  ASSERT_TRUE(got) << got.error().message;
  EXPECT_EQ(world.processes.starts.at(0).user_name, "Alice");
  // The account is looked up by the owner's spelling with the computer's name in front, not by the
  // session's.
  EXPECT_EQ(world.sessions.looked_up, (std::vector<std::string>{"PC\\alice"}));
  expect_clean();
}

TEST_F(DeliverTest, ALauncherThatCannotStartIsLoggedAndTheDeliveryStands) {
  const struct {
    const char* what;
    std::function<void(memory::World&)> arrange;
    std::string reason;
  } cases[] = {
      {"no InstallDir",
       [](memory::World& w) { w.registry.remove("SOFTWARE\\Orlenby\\Tavrel", "InstallDir"); },
       "Tavrel's install folder isn't recorded"},
      {"launcher missing",
       [](memory::World& w) {
         // ASSERT_TRUE needs a function returning void and leaves only that function, here the
         // lambda. The test itself goes on with the case.
         ASSERT_TRUE(w.files.remove_file("C:\\Program Files\\Tavrel\\Tavrel.exe"));
       },
       "Tavrel's install folder isn't recorded"},
      {"launcher is a folder",
       [](memory::World& w) {
         ASSERT_TRUE(w.files.remove_file("C:\\Program Files\\Tavrel\\Tavrel.exe"));
         // A folder with the launcher's name must not pass for the launcher, so finding the path
         // isn't enough.
         w.files.add_folder("C:\\Program Files\\Tavrel\\Tavrel.exe");
       },
       "Tavrel's install folder isn't recorded"},
      {"InstallDir relative",
       [](memory::World& w) {
         w.registry.set("SOFTWARE\\Orlenby\\Tavrel", "InstallDir", "Tavrel");
         // The launcher does exist at the joined relative path, so the refusal can come only from
         // InstallDir not being absolute. A relative path would depend on the process's current
         // folder.
         w.files.add_file("Tavrel\\Tavrel.exe");
       },
       "Tavrel's install folder isn't recorded"},
      {"InstallDir empty",
       [](memory::World& w) {
         w.registry.set("SOFTWARE\\Orlenby\\Tavrel", "InstallDir", "");
         w.files.add_file("Tavrel.exe");
       },
       "Tavrel's install folder isn't recorded"},
      {"start refused",
       [](memory::World& w) { w.processes.faults.arm(memory::ProcessesOp::kStartAsUser, 1314); },
       "injected failure (os error 1314)"},
  };
  for (const auto& c : cases) {
    DeliverTest::Setup setup;
    c.arrange(setup.world);
    const auto got = setup.deliver();
    ASSERT_TRUE(got) << c.what;
    EXPECT_EQ(setup.world.files.content(*got), setup.spool_content) << c.what;
    // The log text carries the job number and the full path, for example "job 17: saved
    // ...\Plan.pdf, but Tavrel didn't start: ...". As the launcher didn't open the printout, this
    // is where its place can be read.
    EXPECT_NE(setup.logged().find(
                  concat("job 17: saved ", *got, ", but Tavrel didn't start: ", c.reason)),
              std::string::npos)
        << c.what << ": " << setup.logged();
    // This holds for the refused start too, so starts lists only launches that succeeded.
    EXPECT_TRUE(setup.world.processes.starts.empty()) << c.what;
    EXPECT_EQ(setup.world.files.open_files(), 0) << c.what;
  }
}

}  // namespace
}  // namespace tavrel
