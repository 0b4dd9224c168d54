/*
 * Checks the steps that lead from a user name, and a SID where there is one, to the session that
 * user is signed in to. candidate_account_names builds the names to look up, candidate_sids turns
 * them into SIDs, session_users lists who is signed in, and choose_session picks from that list
 * with the candidates as a guard against two accounts of one name. The steps are tested one by one
 * on hand-made data, so a change in what one returns has to be carried over to the next one's
 * cases.
 */
#include "print_service/session.h"

#include <gtest/gtest.h>

#include "platform/memory/identity.h"
#include "platform/memory/sessions.h"

namespace tavrel {
namespace {

constexpr const char* kNotSignedIn = "alice isn't signed in here";
constexpr const char* kSeveralNamed =
    "more than one account named alice is signed in here, and Windows gave only the name";
constexpr const char* kTwoAccounts =
    "two accounts are named alice on this computer (its own and the domain's), and Windows "
    "gave only the name";

// Takes the id first so that the tables read by session; SessionUser itself holds name, SID, id
// and the active mark in that order.
SessionUser active(uint32_t id, std::string name, std::string sid) {
  return SessionUser{std::move(name), std::move(sid), id, true};
}
SessionUser idle(uint32_t id, std::string name, std::string sid) {
  return SessionUser{std::move(name), std::move(sid), id, false};
}

// With a SID the name plays no part. Without one, the matching sessions must belong to one account
// and agree with the candidates. Among the sessions left an active one wins, otherwise the first
// in the list.
TEST(ChooseSession, MatchesBySidOrByNameAndPrefersActive) {
  struct Want {
    uint32_t id = 0;
    // Empty means that a session is expected; `id` is compared only then.
    std::string error;
    // False where the name fits more than one account, so the owner can't be told. It stays true
    // when the owner just isn't signed in.
    bool owner_known = true;
  };
  const struct {
    const char* what;
    std::string sid;
    std::vector<SessionUser> sessions;
    // The SIDs the name can stand for on this computer. A session passes when there are none or
    // when its own SID is the only one.
    std::vector<std::string> candidates;
    Want want;
  } cases[] = {
      {"sid: disconnected then active",
       "S-1-5-21-9",
       {idle(1, "alice", "S-1-5-21-9"), active(2, "alice", "S-1-5-21-9")},
       {},
       {2}},
      {"sid: case of letters ignored", "s-1-5-21-9", {idle(3, "x", "S-1-5-21-9")}, {}, {3}},
      {"sid: a same-named session of another sid does not count",
       "S-1-5-21-9",
       {active(1, "alice", "S-1-5-21-8")},
       {},
       {0, kNotSignedIn}},
      {"sid: no sessions", "S-1-5-21-9", {}, {}, {0, kNotSignedIn}},
      {"name: one session without sid, no candidates", "", {active(4, "alice", "")}, {}, {4}},
      {"name: ASCII case ignored", "", {active(5, "ALICE", "S-1")}, {}, {5}},
      {"name: no match", "", {active(5, "bob", "S-1")}, {}, {0, kNotSignedIn}},
      {"name: two accounts",
       "",
       {active(1, "alice", "S-1"), active(2, "alice", "S-2")},
       {},
       {0, kSeveralNamed, false}},
      {"name: two sessions without sid",
       "",
       {active(1, "alice", ""), active(2, "alice", "")},
       {},
       {0, kSeveralNamed, false}},
      {"name: one account twice, idle then active",
       "",
       {idle(1, "alice", "S-1"), active(2, "Alice", "s-1")},
       {},
       {2}},
      {"name: none active gives the first",
       "",
       {idle(7, "bob", "S-3"), idle(8, "alice", "S-1"), idle(9, "alice", "S-1")},
       {},
       {8}},
      {"name: the one candidate equals the session's sid",
       "",
       {active(1, "alice", "S-1-5-21-1")},
       {"s-1-5-21-1"},
       {1}},
      {"name: a candidate differs",
       "",
       {active(1, "alice", "S-1-5-21-1")},
       {"S-1-5-21-2"},
       {0, kTwoAccounts, false}},
      {"name: two candidates always fail",
       "",
       {active(1, "alice", "S-1-5-21-1")},
       {"S-1-5-21-1", "S-1-5-21-2"},
       {0, kTwoAccounts, false}},
      {"name: a session without sid fails against a candidate",
       "",
       {active(1, "alice", "")},
       {"S-1-5-21-1"},
       {0, kTwoAccounts, false}},
  };
  for (const auto& c : cases) {
    const auto got = choose_session("alice", c.sid, c.sessions, c.candidates);
    if (c.want.error.empty()) {
      // The assert ends the test before an error would be read as an id.
      ASSERT_TRUE(got) << c.what << ": " << got.error().message;
      EXPECT_EQ(*got, c.want.id) << c.what;
    } else {
      ASSERT_FALSE(got) << c.what;
      EXPECT_EQ(got.error().message, c.want.error) << c.what;
      EXPECT_EQ(got.error().owner_known, c.want.owner_known) << c.what;
    }
  }
}

TEST(ChooseSession, NonAsciiCaseMakesNamesDiffer) {
  // The first bytes agree and the second differ (0xA9 and 0x89), and only ASCII letters fold. In
  // the next line the é is the same and just "mile" changes case.
  EXPECT_FALSE(choose_session("\xC3\xA9mile", "", {active(1, "\xC3\x89mile", "S-1")}, {}));
  EXPECT_TRUE(choose_session("\xC3\xA9mile", "", {active(1, "\xC3\xA9MILE", "S-1")}, {}));
}

TEST(CandidateAccountNames, ComputerThenDomainName) {
  using Names = std::vector<std::string>;
  EXPECT_EQ(candidate_account_names("alice", "PC", "corp.example"),
            (Names{"PC\\alice", "alice@corp.example"}));
  EXPECT_EQ(candidate_account_names("alice", "PC", ""), (Names{"PC\\alice"}));
  // An unknown computer name still gives an entry, with nothing before the backslash; an unknown
  // or empty domain gives none.
  EXPECT_EQ(candidate_account_names("alice", std::nullopt, std::nullopt), (Names{"\\alice"}));
}

TEST(CandidateSids, OnlyUsersEachOnce) {
  using Sids = std::vector<std::string>;
  const struct {
    const char* what;
    // The second value of an account is false for a group, whose SID must not become a candidate.
    std::map<std::string, memory::MemorySessions::Account> accounts;
    Sids want;
  } cases[] = {
      {"both fail", {}, {}},
      {"both the same",
       {{"PC\\alice", {"S-1-5-21-1"}}, {"alice@corp", {"s-1-5-21-1"}}},
       {"S-1-5-21-1"}},
      {"two accounts", {{"PC\\alice", {"S-1"}}, {"alice@corp", {"S-2"}}}, {"S-1", "S-2"}},
      {"a group is none",
       {{"PC\\alice", {"S-1-5-32-545", false}}, {"alice@corp", {"S-2"}}},
       {"S-2"}},
  };
  for (const auto& c : cases) {
    memory::MemorySessions sessions;
    sessions.netbios_name = "PC";
    sessions.dns_domain = "corp";
    sessions.accounts = c.accounts;
    // SIDs are compared without regard to case and the first spelling is kept: "S-1-5-21-1" and
    // "s-1-5-21-1" give one entry.
    EXPECT_EQ(candidate_sids(sessions, "alice"), c.want) << c.what;
    // Both names are looked up even when the first one already gave a SID.
    EXPECT_EQ(sessions.looked_up, (Sids{"PC\\alice", "alice@corp"})) << c.what;
  }
}

TEST(SessionUsers, SkipsSessionsWithoutUserAndReadsSids) {
  memory::MemorySessions sessions;
  memory::MemoryIdentity identity;
  // The second number is the session's state, and 0 counts as active: alice is, bob with 1 is not.
  // Session 0 has no user name and is dropped.
  sessions.sessions = {{0, 4, "", ""}, {1, 0, "alice", "S-1"}, {2, 1, "bob", ""}};
  const auto users = session_users(sessions, identity);
  ASSERT_EQ(users.size(), 2u);
  EXPECT_EQ(users[0].user_name, "alice");
  EXPECT_EQ(users[0].sid, "S-1");
  EXPECT_TRUE(users[0].active);
  EXPECT_EQ(users[1].session_id, 2u);
  EXPECT_EQ(users[1].sid, "");
  EXPECT_FALSE(users[1].active);
  // A token opened to read a SID has to be closed again.
  EXPECT_EQ(sessions.open_tokens(), 0);

  sessions.faults.arm(memory::SessionsOp::kUserToken, 5);
  EXPECT_EQ(session_user(sessions, identity, 1, 0)->sid, "");  // unreadable token: no SID
  sessions.faults.arm_always(memory::SessionsOp::kList, kErrorAccessDenied);
  // A list that can't be read gives no users rather than an error.
  EXPECT_TRUE(session_users(sessions, identity).empty());
}

}  // namespace
}  // namespace tavrel
