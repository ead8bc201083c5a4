#include "streams/registry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace mv::streams {
namespace {

TEST(StreamRegistry, CancelAfterRegisterSetsTheFlagAndWakes) {
  Registry r;
  auto flag = r.register_stream("run-1");
  std::atomic<int> woken{0};
  flag->add_listener([&] { ++woken; });
  EXPECT_FALSE(flag->cancelled());
  EXPECT_TRUE(r.cancel_stream("run-1"));
  EXPECT_TRUE(flag->cancelled());
  EXPECT_EQ(woken.load(), 1);
}

TEST(StreamRegistry, CancelBeforeRegisterIsRememberedAndUsedUpOnce) {
  Registry r;
  EXPECT_FALSE(r.cancel_stream("early"));
  EXPECT_TRUE(r.cancel_stream("early"));  // the tombstone is an entry
  auto flag = r.register_stream("early");
  EXPECT_TRUE(flag->cancelled());
  std::atomic<int> woken{0};
  flag->add_listener([&] { ++woken; });  // already set: wakes at once
  EXPECT_EQ(woken.load(), 1);
  r.unregister_stream("early");
  EXPECT_EQ(r.size(), 0u);
  EXPECT_FALSE(r.register_stream("early")->cancelled());
}

TEST(StreamRegistry, RunIdsAreExactText) {
  Registry r;
  auto flag = r.register_stream(" run");
  EXPECT_FALSE(r.cancel_stream("run"));
  EXPECT_FALSE(flag->cancelled());
  EXPECT_TRUE(r.cancel_stream(" run"));
  EXPECT_TRUE(flag->cancelled());
}

TEST(StreamRegistry, SharedRunIdLosesItsEntryWhenTheFirstRunEnds) {
  Registry r;
  auto a = r.register_stream("same");
  auto b = r.register_stream("same");
  EXPECT_EQ(a, b);
  {
    StreamGuard guard(std::shared_ptr<Registry>(&r, [](Registry*) {}), "same");
  }
  EXPECT_FALSE(r.cancel_stream("same"));  // leaves a tombstone, reaches neither
  EXPECT_FALSE(b->cancelled());
}

// A cancel learns when it has taken effect: once every run of the id has let go of the
// flag, which a run does only after its transfer is gone.
TEST(StreamRegistry, CancelIsToldOnceEveryRunOfTheIdHasStopped) {
  Registry r;
  auto first = r.register_stream("same");
  auto second = r.register_stream("same");
  std::atomic<int> told{0};
  auto until_stopped = [&] { return std::shared_ptr<void>(nullptr, [&](void*) { ++told; }); };
  EXPECT_TRUE(r.cancel_stream("same", until_stopped()));
  EXPECT_TRUE(r.cancel_stream("same", until_stopped()));
  r.unregister_stream("same");
  first.reset();
  EXPECT_EQ(told.load(), 0);
  second.reset();
  EXPECT_EQ(told.load(), 2);

  // Without a run there is nothing to wait for: a tombstone keeps nothing.
  EXPECT_FALSE(r.cancel_stream("none", until_stopped()));
  EXPECT_TRUE(r.cancel_stream("none", until_stopped()));
  EXPECT_EQ(told.load(), 4);
}

// Cancels of runs that never came, and live runs, must not crowd out a cancel that
// arrives before its run: that run would otherwise still be sent.
TEST(StreamRegistry, EarlyCancelIsRememberedWhateverTheRegistryHolds) {
  Registry r;
  std::vector<std::shared_ptr<CancelFlag>> live;
  for (int i = 0; i < 300; ++i) live.push_back(r.register_stream("live-" + std::to_string(i)));
  for (int i = 0; i < 1000; ++i) r.cancel_stream("never-" + std::to_string(i));
  EXPECT_EQ(r.tombstones(), Registry::kTombstoneLimit);
  EXPECT_EQ(r.size(), 300 + Registry::kTombstoneLimit);

  EXPECT_FALSE(r.cancel_stream("late-run"));
  EXPECT_TRUE(r.register_stream("late-run")->cancelled());
  for (auto& f : live) EXPECT_FALSE(f->cancelled());
}

TEST(StreamRegistry, ConcurrentCancelAndRegisterAlwaysStopTheRun) {
  for (int round = 0; round < 200; ++round) {
    Registry r;
    std::string id = "race-" + std::to_string(round);
    std::shared_ptr<CancelFlag> flag;
    std::thread canceller([&] { r.cancel_stream(id); });
    std::thread runner([&] { flag = r.register_stream(id); });
    canceller.join();
    runner.join();
    EXPECT_TRUE(flag->cancelled());
  }
}

}  // namespace
}  // namespace mv::streams
