/*
 * Checks that unique_resource closes what it owns once, whether the value goes by reset, move,
 * release, out() or the end of a scope. The traits' functions are static, so they record into
 * globals: closed lists the values closed, and live counts those still owned. CountingTraits has
 * neither opened nor released, LiveTraits has both, and unique_resource takes either.
 */
#include "base/resource.h"

#include <gtest/gtest.h>

#include <vector>

namespace tavrel {
namespace {

std::vector<int> closed;

struct CountingTraits {
  using handle = int;
  static int invalid() { return -1; }
  static void close(int value) { closed.push_back(value); }
};
using Owner = unique_resource<CountingTraits>;

class ResourceTest : public testing::Test {
 protected:
  // Owners that go out of scope at the end of a test still add to closed, so each test must start
  // by emptying it.
  void SetUp() override { closed.clear(); }
};

TEST_F(ResourceTest, NeverClosesTheInvalidValue) {
  { Owner empty; }
  { Owner invalid(-1); }
  Owner reset_to_nothing;
  reset_to_nothing.reset();
  EXPECT_TRUE(closed.empty());
}

TEST_F(ResourceTest, MoveAssignmentClosesTheOldValueOnce) {
  Owner a(1);
  Owner b(2);
  a = std::move(b);
  EXPECT_EQ(closed, std::vector<int>{1});
  EXPECT_EQ(a.get(), 2);
  // The source of a move is left with the invalid value, so its destructor closes nothing.
  EXPECT_FALSE(b.valid());
  a = std::move(a);  // self-move keeps the value
  EXPECT_EQ(a.get(), 2);
  EXPECT_EQ(closed, std::vector<int>{1});
}

TEST_F(ResourceTest, ReleaseHandsOverWithoutClosing) {
  Owner a(3);
  const int value = a.release();
  EXPECT_EQ(value, 3);
  EXPECT_FALSE(a.valid());
  // Moving from an owner that has released its value moves only the invalid one.
  Owner moved_into(std::move(a));
  EXPECT_TRUE(closed.empty());
}

TEST_F(ResourceTest, OutClosesTheCurrentValueFirst) {
  Owner a(4);
  *a.out() = 5;
  // The old value is closed by out() itself, before the new one is taken over.
  EXPECT_EQ(closed, std::vector<int>{4});
  EXPECT_EQ(a.get(), 5);
  a.reset();
  EXPECT_EQ(closed, (std::vector<int>{4, 5}));
}

int live = 0;

struct LiveTraits {
  using handle = int;
  // Here 0 is the invalid value, where CountingTraits uses -1; the traits decide it.
  static int invalid() { return 0; }
  static void close(int) { --live; }
  static void opened(int) { ++live; }
  // A released value isn't closed, but it leaves the owner's care, so it must leave the count too.
  static void released(int) { --live; }
};
using LiveOwner = unique_resource<LiveTraits>;

void hand_out(int* into, int value) { *into = value; }

TEST(ResourceCounting, CountsEveryWayAValueComesAndGoes) {
  live = 0;
  {
    LiveOwner a(1);
    LiveOwner b;
    hand_out(b.out(), 2);  // counted once the call's expression ends
    EXPECT_EQ(live, 2);
    // Writing 0 stores the invalid value, which opened() isn't told about: live goes from 2 to 1.
    hand_out(b.out(), 0);  // the old one closed, nothing new taken
    EXPECT_EQ(live, 1);
    LiveOwner c(std::move(a));
    EXPECT_EQ(live, 1);
    // Closes 1 and takes 3, so the count goes down and up again.
    c.reset(3);
    EXPECT_EQ(live, 1);
    EXPECT_EQ(c.release(), 3);
    EXPECT_EQ(live, 0);
    // By now a, b and c hold nothing, so the end of the scope closes only this value.
    LiveOwner d(4);
  }
  EXPECT_EQ(live, 0);
}

}  // namespace
}  // namespace tavrel
