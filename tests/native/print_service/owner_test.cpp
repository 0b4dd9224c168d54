/*
 * Checks how a printout gets its owner and what then becomes of it. The facts are the account at
 * the other end of the pipe, read while impersonating it, and the jobs in the printer's queue;
 * choose_printout_owner turns them into an owner or a reason why there is none. settle_printout
 * takes the same facts and either delivers the file to the owner's folder or holds it in the spool
 * folder with that reason. The choice is tested on plain data, the reading and settling against an
 * in-memory world with faults armed in it.
 */
#include "print_service/owner.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "base/text.h"
#include "tests/support/spool.h"

namespace tavrel {
namespace {

using testing_support::kPipePath;

constexpr const char* kAliceSid = "S-1-5-21-7-1001";

// An untitled job is called "doc " and its id, so the title in a result shows which job was
// chosen. Jobs made here carry no SID, which is why an owner taken from a job is expected with an
// empty one.
PrintJob job(std::string user, uint32_t id, bool printing, std::string title = "") {
  if (title.empty()) title = concat("doc ", id);
  return {std::move(user), "", std::move(title), id, printing};
}

TEST(ChoosePrintoutOwner, FollowsTheWriterAndJobRules) {
  const PipeWriter alice{"alice", kAliceSid};
  const PipeWriter system{"SYSTEM", "S-1-5-18"};
  std::vector<PrintJob> many;
  // Alice's one job is number 70 of 70. The case that uses this list passes the first kMaxJobs of
  // it, so her job is already cut off and she gets the default title and job id 0.
  for (uint32_t id = 1; id <= 70; ++id) many.push_back(job(id == 70 ? "alice" : "bob", id, false));
  // A usable writer settles the owner, and the jobs then give just the title and id: one of the
  // writer's own that is printing, else one that is waiting. In the first case job 1 is bob's and
  // job 2 waits, so job 3 wins. A service account or an unknown writer leaves it to the queue,
  // which must have exactly one printing job, with a user name. The error text counts printing
  // jobs, not all jobs.
  const struct {
    const char* what;
    OwnerFacts facts;
    std::expected<PrintoutOwner, std::string> want;
  } cases[] = {
      {"a printing job beats an earlier one of the same user",
       {alice, {job("bob", 1, true), job("ALICE", 2, false), job("alice", 3, true)}},
       PrintoutOwner{"alice", kAliceSid, "doc 3", 3}},
      {"case ignored, the name stays as looked up",
       {alice, {job("ALICE", 2, false)}},
       PrintoutOwner{"alice", kAliceSid, "doc 2", 2}},
      {"the writer's own job even when another user's prints",
       {alice, {job("bob", 1, true), job("Alice", 4, false)}},
       PrintoutOwner{"alice", kAliceSid, "doc 4", 4}},
      {"a writer without jobs", {alice, {}}, PrintoutOwner{"alice", kAliceSid, "Printout", 0}},
      {"a writer whose SID couldn't be written",
       {PipeWriter{"alice", ""}, {}},
       PrintoutOwner{"alice", "", "Printout", 0}},
      {"non-ASCII letters must match exactly",
       {PipeWriter{"\xC3\xA9mile", "S-1-5-21-9"}, {job("\xC3\x89MILE", 5, true)}},
       PrintoutOwner{"\xC3\xA9mile", "S-1-5-21-9", "Printout", 0}},
      {"jobs beyond the 64th are never seen",
       {alice, std::vector<PrintJob>(many.begin(), many.begin() + kMaxJobs)},
       PrintoutOwner{"alice", kAliceSid, "Printout", 0}},
      {"SYSTEM with one printing job takes that job's user",
       {system, {job("carol", 8, false), job("bob", 9, true, "Plan")}},
       PrintoutOwner{"bob", "", "Plan", 9}},
      {"LOCAL SERVICE is not usable",
       {PipeWriter{"LOCAL SERVICE", "S-1-5-19"}, {job("bob", 9, true)}},
       PrintoutOwner{"bob", "", "doc 9", 9}},
      {"NETWORK SERVICE is not usable",
       {PipeWriter{"NETWORK SERVICE", "S-1-5-20"}, {job("bob", 9, true)}},
       PrintoutOwner{"bob", "", "doc 9", 9}},
      {"SYSTEM with two printing jobs",
       {system, {job("bob", 1, true), job("carol", 2, true)}},
       std::unexpected("whose printout it is isn't known for sure (2 jobs printing on Tavrel, and "
                       "the writer is SYSTEM)")},
      {"no writer and no jobs",
       {std::nullopt, {}},
       std::unexpected("whose printout it is isn't known for sure (0 jobs printing on Tavrel, and "
                       "the writer is unknown)")},
      {"one printing job without a user name",
       {std::nullopt, {job("", 3, true)}},
       std::unexpected("whose printout it is isn't known for sure (1 jobs printing on Tavrel, and "
                       "the writer is unknown)")},
      {"a writer with an empty name is named as it is",
       {PipeWriter{"", "S-1-5-21-1"}, {}},
       std::unexpected("whose printout it is isn't known for sure (0 jobs printing on Tavrel, and "
                       "the writer is )")},
      {"one printing job among paused ones",
       {std::nullopt, {job("dan", 1, false), job("eve", 2, true)}},
       PrintoutOwner{"eve", "", "doc 2", 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto got = choose_printout_owner(c.facts);
    // Must stop the case on a mismatch: the lines below read the value or the error of both
    // results, and reading the one that isn't there is undefined.
    ASSERT_EQ(got.has_value(), c.want.has_value());
    if (got) {
      EXPECT_EQ(got->user_name, c.want->user_name);
      EXPECT_EQ(got->sid, c.want->sid);
      EXPECT_EQ(got->document_title, c.want->document_title);
      EXPECT_EQ(got->job_id, c.want->job_id);
    } else {
      EXPECT_EQ(got.error(), c.want.error());
    }
  }
}

TEST(ReadOwnerFacts, ActsAsTheClientOnlyToOpenItsTokenAndRevertsOnEveryPath) {
  const TokenAccount alice{"alice", kAliceSid};
  // The last member is the number of reverts expected. It is 0 when impersonation itself fails,
  // since there is nothing to undo, and 1 once it has succeeded, whatever fails after that.
  const struct {
    const char* what;
    std::function<void(memory::World&, memory::PipeConnection&)> arrange;
    std::optional<TokenAccount> want;
    int reverts;
  } cases[] = {
      {"the writer is read", [](memory::World&, memory::PipeConnection&) {}, alice, 1},
      {"impersonation fails",
       [](memory::World&, memory::PipeConnection& c) { c.impersonate_error = kErrorAccessDenied; },
       std::nullopt, 0},
      {"the token can't be opened",
       [](memory::World& w, memory::PipeConnection&) {
         w.identity.faults.arm(memory::IdentityOp::kOpenThreadToken, kErrorAccessDenied);
       },
       std::nullopt, 1},
      {"the token user can't be read or looked up",
       [](memory::World& w, memory::PipeConnection&) {
         w.identity.faults.arm(memory::IdentityOp::kTokenUser, 1332);
       },
       std::nullopt, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    memory::World world;
    Platform platform = world.platform();
    memory::PipeConnection connection;
    connection.client_pid = 900;
    connection.client_user = alice;
    // Runs before the connection is queued, so that a changed impersonate_error is part of what
    // the server meets on connect.
    c.arrange(world, connection);
    world.pipes.queue(kPipePath, connection);
    world.spooler.set_jobs("Tavrel", {job("alice", 3, true)});
    auto server = world.pipes.create_server(kPipePath, std::nullopt);
    ASSERT_TRUE(server);
    ASSERT_TRUE((*server)->connect());
    const OwnerFacts facts = read_owner_facts(platform, **server);
    ASSERT_EQ(facts.writer.has_value(), c.want.has_value());
    if (c.want) {
      EXPECT_EQ(facts.writer->name, c.want->name);
      EXPECT_EQ(facts.writer->sid, c.want->sid);
    }
    ASSERT_EQ(facts.jobs.size(), 1u);  // the jobs are read whatever the writer
    EXPECT_EQ(world.identity.reverts(), c.reverts);
    // A depth of 0 means the thread is back to its own identity, and no open token means the
    // client's was closed. Both must hold on the failing paths too, or later work on this thread
    // would run as the client.
    EXPECT_EQ(world.identity.depth(), 0);
    EXPECT_EQ(world.identity.open_tokens(), 0);
  }
}

TEST(ReadOwnerFacts, AnInternalFailureWhileActingAsTheClientStillReverts) {
  memory::World world;
  Platform platform = world.platform();
  memory::PipeConnection connection;
  connection.client_user = TokenAccount{"alice", kAliceSid};
  world.pipes.queue(kPipePath, connection);
  auto server = world.pipes.create_server(kPipePath, std::nullopt);
  ASSERT_TRUE(server);
  ASSERT_TRUE((*server)->connect());
  // A failing open that unwinds, as a programming error would.
  struct Throwing final : ForwardingIdentity {
    using ForwardingIdentity::ForwardingIdentity;
    // Throws after impersonation has begun. The other calls are forwarded to world.identity, so
    // the depth and the reverts are still counted there.
    OsResult<std::unique_ptr<ThreadToken>> open_thread_token() override {
      throw std::out_of_range("x");
    }
  } throwing(world.identity);
  platform.identity = &throwing;
  // The exception has to reach the caller, so the revert can't rest on a normal return: it must
  // happen while the stack unwinds.
  EXPECT_THROW(read_pipe_writer(platform, **server), std::out_of_range);
  EXPECT_EQ(world.identity.depth(), 0);
  EXPECT_EQ(world.identity.reverts(), 1);
}

TEST(ReadPrinterJobs, ReadsTheProductPrintersFirst64Jobs) {
  memory::World world;
  Platform platform = world.platform();
  std::vector<PrintJob> jobs;
  // Ids run from 1 to 70 in queue order, so a last id of 64 below shows that the front of the
  // queue was kept.
  for (uint32_t id = 1; id <= 70; ++id) jobs.push_back(job("bob", id, false));
  world.spooler.set_jobs("Tavrel", jobs);
  world.spooler.set_jobs("Other", {job("carol", 1, true)});
  const auto got = read_printer_jobs(platform);
  ASSERT_EQ(got.size(), 64u);
  EXPECT_EQ(got.back().job_id, 64u);
  // A queue that can't be listed reads the same as an empty one; the caller gets no error to
  // handle.
  world.spooler.faults.arm(memory::SpoolerOp::kListJobs, 1801);
  EXPECT_TRUE(read_printer_jobs(platform).empty());
}

// settle_printout's four endings, with delivery for real in memory.
class Settle : public testing::Test, public testing_support::SpoolWorld {
 protected:
  static constexpr const char* kSpoolFile = "C:\\ProgramData\\Tavrel\\Spool\\print-4242-5.pdf";
  // The digits are the world clock's Unix milliseconds. This fixture doesn't set the clock, so the
  // path is right only while the clock stands at its starting value.
  static constexpr const char* kHeld = "C:\\ProgramData\\Tavrel\\Spool\\held-1790000000123.pdf";
  // The job id 17 and the title Plan come from the facts member below; a change there must be made
  // here too.
  static constexpr const char* kPrintout =
      "C:\\Users\\alice\\AppData\\Local\\Orlenby\\Tavrel\\printouts\\job-17-4242\\Plan.pdf";

  // Sets up what a delivery to alice draws on: an active session under her SID, her local app data
  // folder, and an installed program. The spool folder is made before the file that goes into it.
  Settle() {
    world.sessions.sessions = {{1, kSessionActive, "alice", kAliceSid}};
    world.sessions.app_data["alice"] = "C:\\Users\\alice\\AppData\\Local";
    world.files.add_folder("C:\\Users\\alice\\AppData\\Local");
    world.registry.set("SOFTWARE\\Orlenby\\Tavrel", "InstallDir", "C:\\Program Files\\Tavrel");
    world.files.add_folder("C:\\Program Files\\Tavrel");
    world.files.add_file("C:\\Program Files\\Tavrel\\Tavrel.exe");
    EXPECT_TRUE(spool_folder(platform));
    world.files.add_file(kSpoolFile, "%PDF-1.7 data");
  }

  // The deliverable case: the writer is known and has a printing job. Tests that need something
  // else change a copy.
  OwnerFacts facts{PipeWriter{"alice", kAliceSid}, {job("alice", 17, true, "Plan")}};
};

TEST_F(Settle, ADeliveredPrintoutIsLoggedAndItsSpoolFileRemoved) {
  settle_printout(platform, kSpoolFile, 13, facts);
  EXPECT_EQ(world.files.content(kPrintout), "%PDF-1.7 data");
  EXPECT_FALSE(world.files.exists(kSpoolFile));
  ASSERT_FALSE(log().empty());
  EXPECT_EQ(log().back(), concat("job 17 (alice, 13 bytes): ", kPrintout));
}

TEST_F(Settle, ASpoolFileThatCantBeDeletedAfterDeliveryStaysUnderItsName) {
  // Armed for good rather than once, so a second attempt to delete the file would fail as well.
  world.files.faults.arm_always(memory::FilesOp::kRemoveFile, kErrorAccessDenied);
  settle_printout(platform, kSpoolFile, 13, facts);
  EXPECT_EQ(world.files.content(kPrintout), "%PDF-1.7 data");
  // Delivered all the same: logged once, never held, left to pruning.
  EXPECT_EQ(world.files.content(kSpoolFile), "%PDF-1.7 data");
  EXPECT_FALSE(world.files.exists(kHeld));
  const std::vector<std::string> lines = log();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), concat("job 17 (alice, 13 bytes): ", kPrintout));
  // Exactly one line for the job: a failed delete must not lead to a second report.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& line) { return line.starts_with("job 17"); }),
            1);
}

TEST_F(Settle, WhatCannotBeDeliveredIsHeldWithItsReason) {
  const struct {
    const char* what;
    std::function<void(memory::World&, OwnerFacts&)> arrange;
    // How many bytes reached the spool file when the printout was cut short; none means it is
    // whole. A value here means the file is held even when the owner is known and signed in, and 0
    // counts as a value.
    std::optional<uint64_t> kept;
    std::string reason;
  } cases[] = {
      {"owner known, not signed in",
       [](memory::World& w, OwnerFacts&) { w.sessions.sessions.clear(); }, std::nullopt,
       "job 17 (alice): not delivered: alice isn't signed in here"},
      {"owner not known for sure",
       [](memory::World& w, OwnerFacts& f) {
         f.writer.reset();
         f.jobs[0].sid = "";
         // A second alice with another SID. With the writer gone and no SID on the job, the name
         // is all that is left, and it fits both sessions.
         w.sessions.sessions.push_back({2, kSessionActive, "alice", "S-1-5-21-8-1001"});
       },
       std::nullopt,
       "more than one account named alice is signed in here, and Windows gave only the name"},
      {"unknown owner", [](memory::World&, OwnerFacts& f) { f = OwnerFacts{}; }, std::nullopt,
       "whose printout it is isn't known for sure (0 jobs printing on Tavrel, and the writer is "
       "unknown)"},
      {"cut short, owner known", [](memory::World&, OwnerFacts&) {}, 4,
       "job 17 (alice): cut short: only 4 bytes could be written to the spool folder"},
      {"cut short, owner unknown", [](memory::World&, OwnerFacts& f) { f = OwnerFacts{}; }, 0,
       "cut short: only 0 bytes could be written to the spool folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    (void)world.files.remove_file(kHeld);  // each case holds afresh
    // A fresh copy, so what one case does to the facts doesn't carry over to the next.
    OwnerFacts f = facts;
    c.arrange(world, f);
    // Put back for each case, because holding the previous one renamed the file away.
    world.files.add_file(kSpoolFile, "%PDF-1.7 data");
    // The size stays 13 in the cut-short cases: the held line reports 13 bytes while its reason
    // gives the smaller number that was written.
    settle_printout(platform, kSpoolFile, 13, f, c.kept);
    EXPECT_EQ(world.files.content(kHeld), "%PDF-1.7 data");
    EXPECT_FALSE(world.files.exists(kPrintout));  // never delivered
    EXPECT_EQ(log().back(),
              concat("a printout of 13 bytes was held: ", c.reason, " (", kHeld, ")"));
    // The world is shared by all cases, and some clear the session list or add to it. Without this
    // reset the cases after them would start with the wrong sessions.
    world.sessions.sessions = {{1, kSessionActive, "alice", kAliceSid}};
  }
}

}  // namespace
}  // namespace tavrel
