/*
 * Checks that a Reverter, the object a caller gets when its thread starts acting as another user,
 * ends that acting exactly once. The fixture signs two users in to a MemorySessions and takes a
 * token for each. The tests pass those tokens to a MemoryIdentity, then let the Reverter go out of
 * scope, revert it by hand, move it or arm a failure. Results are read from the identity's running
 * counters and acting_as(), so the order of steps inside a test fixes the numbers it expects.
 */
#include "platform/memory/identity.h"

#include <gtest/gtest.h>

#include "platform/memory/pipes.h"
#include "platform/memory/sessions.h"

namespace tavrel::memory {
namespace {

constexpr const char* kPipe = "\\\\.\\pipe\\Tavrel";

class ReverterTest : public testing::Test {
 protected:
  // An ASSERT macro can't be used in a function that returns a value, so a failed lookup is
  // recorded with EXPECT and a null pointer comes back.
  std::unique_ptr<UserToken> token_of(uint32_t session) {
    auto token = sessions.user_token(session);
    EXPECT_TRUE(token);
    return token ? std::move(*token) : nullptr;
  }
  MemorySessions sessions;
  MemoryIdentity identity;
  std::unique_ptr<UserToken> alice;
  std::unique_ptr<UserToken> bob;

  void SetUp() override {
    sessions.sessions = {{1, kSessionActive, "alice", "S-1-5-21-1"},
                         {2, kSessionActive, "bob", "S-1-5-21-2"}};
    alice = token_of(1);
    bob = token_of(2);
  }
};

TEST_F(ReverterTest, ActingEndsWhenTheReverterGoesAndOnlyOnce) {
  {
    auto acting = identity.act_as_user(*alice);
    ASSERT_TRUE(acting);
    EXPECT_TRUE(*acting);
    EXPECT_EQ(identity.acting_as(), "alice");
    EXPECT_EQ(identity.reverts(), 0);
  }
  EXPECT_EQ(identity.acting_as(), "");
  EXPECT_EQ(identity.reverts(), 1);

  // The count carries on from the block above: 1 from its end plus 1 from the first revert() makes
  // 2. The second revert() adds nothing, because the Reverter is already spent.
  auto acting = identity.act_as_user(*alice);
  ASSERT_TRUE(acting);
  acting->revert();
  EXPECT_FALSE(*acting);
  acting->revert();
  EXPECT_EQ(identity.reverts(), 2);
}

TEST_F(ReverterTest, AMoveHandsTheRevertOverAndAMoveOntoOneRevertsItFirst) {
  auto first = identity.act_as_user(*alice);
  ASSERT_TRUE(first);
  Reverter held = std::move(*first);
  EXPECT_FALSE(*first);
  first = identity.act_as_user(*alice);  // the moved-from one goes: nothing reverts
  EXPECT_EQ(identity.reverts(), 0);
  first->revert();
  EXPECT_EQ(identity.reverts(), 1);

  // `held` still carries the first act for alice, so two acts are open here. Assigning bob's
  // Reverter ends alice's (1 to 2) and reverting `held` ends bob's (2 to 3): three acts, three
  // reverts, depth 0.
  auto second = identity.act_as_user(*bob);
  ASSERT_TRUE(second);
  EXPECT_EQ(identity.acting_as(), "bob");
  held = std::move(*second);  // `held` reverts what it held before it takes bob's
  EXPECT_EQ(identity.reverts(), 2);
  EXPECT_TRUE(held);
  held.revert();
  EXPECT_EQ(identity.reverts(), 3);
  EXPECT_EQ(identity.depth(), 0);
}

TEST_F(ReverterTest, AFailedActGivesNoReverterAndNothingToRevert) {
  identity.faults.arm(IdentityOp::kActAsUser, 1314);
  {
    auto acting = identity.act_as_user(*alice);
    ASSERT_FALSE(acting);
    EXPECT_EQ(acting.error().code, 1314u);
  }
  // A refused act isn't counted as an impersonation, and leaving the block reverts nothing, since
  // the result holds an error instead of a Reverter.
  EXPECT_EQ(identity.impersonations(), 0);
  EXPECT_EQ(identity.reverts(), 0);
}

TEST_F(ReverterTest, AFailedRevertLeavesTheThreadActingAndMarksTheProcessEnded) {
  identity.faults.arm(IdentityOp::kRevert, 5);
  { auto acting = identity.act_as_user(*alice); }
  // The revert fails inside a destructor, which has no way to return an error, so ending the
  // process is the answer. The memory identity only notes that it would have ended, which lets the
  // test go on and look.
  EXPECT_TRUE(identity.ended_process());
  EXPECT_EQ(identity.acting_as(), "alice");
}

TEST_F(ReverterTest, ActingAsThePipeClientIsItsConnectionsUser) {
  MemoryPipes pipes;
  PipeConnection connection;
  connection.client_user = TokenAccount{"carol", "S-1-5-21-3"};
  pipes.queue(kPipe, connection);
  PipeConnection refused;
  refused.impersonate_error = 5;
  pipes.queue(kPipe, refused);
  auto server = pipes.create_server(kPipe, std::nullopt);
  ASSERT_TRUE(server);

  EXPECT_EQ(identity.act_as_client(**server).error().code, kErrorBrokenPipe);  // not connected
  ASSERT_TRUE((*server)->connect());
  {
    auto acting = identity.act_as_client(**server);
    ASSERT_TRUE(acting);
    auto token = identity.open_thread_token();
    ASSERT_TRUE(token);
    EXPECT_EQ(identity.token_user(**token)->sid, "S-1-5-21-3");
  }
  EXPECT_FALSE(identity.open_thread_token());  // acting as nobody: no thread token
  (*server)->disconnect();
  // This takes the second queued connection, whose impersonate_error must come back as the error
  // of the act. Of the three attempts the first had no client and the last was refused, so one
  // impersonation and one revert remain.
  ASSERT_TRUE((*server)->connect());
  EXPECT_EQ(identity.act_as_client(**server).error().code, 5u);
  EXPECT_EQ(identity.impersonations(), 1);
  EXPECT_EQ(identity.reverts(), 1);
}

TEST_F(ReverterTest, AForwardingIdentityRevertsThroughItselfToTheInnerOne) {
  // A Reverter must call back the identity that handed it out, not the one underneath. If the
  // inner identity's Reverter were passed through as it is, `reverts` here would stay 0 while the
  // inner count still rose to 1.
  struct Counting final : ForwardingIdentity {
    using ForwardingIdentity::ForwardingIdentity;
    int reverts = 0;

   private:
    void revert_to_self() override {
      ++reverts;
      ForwardingIdentity::revert_to_self();
    }
  } counting(identity);
  {
    auto acting = counting.act_as_user(*bob);
    ASSERT_TRUE(acting);
    EXPECT_EQ(identity.acting_as(), "bob");
  }
  EXPECT_EQ(counting.reverts, 1);
  EXPECT_EQ(identity.reverts(), 1);
  EXPECT_EQ(identity.acting_as(), "");
  EXPECT_EQ(counting.token_sid(*bob), "S-1-5-21-2");
}

}  // namespace
}  // namespace tavrel::memory
