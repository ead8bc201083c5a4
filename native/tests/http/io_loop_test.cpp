#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "http/io_loop.h"
#include "support/hang_limit.h"

namespace mv::test {
namespace {

using namespace std::chrono_literals;

// The loop polls for a while after it worked and then sleeps; a post or a timer must wake
// it in either state, and in the moment between them. The pauses put the posts in each.
TEST(IoLoop, PostsAndTimersFromAnotherThreadRunWhetherTheLoopPollsOrSleeps) {
  auto loop = http::IoLoop::acquire();
  const std::chrono::microseconds pauses[] = {0us, 10us, 30us, 45us, 50us, 55us, 70us, 150us, 2ms};
  for (int i = 0; i < 1800; ++i) {
    std::promise<void> ran;
    auto f = ran.get_future();
    if (i % 3 == 2) {
      loop->post_after(std::chrono::milliseconds(i % 2), [&ran] { ran.set_value(); });
    } else {
      loop->post([&ran, &loop] {
        EXPECT_TRUE(loop->in_loop_thread());
        ran.set_value();
      });
    }
    ASSERT_EQ(f.wait_for(kHangLimit), std::future_status::ready) << "post " << i << " never ran";
    std::this_thread::sleep_for(pauses[i % std::size(pauses)]);
  }
}

// A post made on the loop thread itself, while it runs a task, runs after that task.
TEST(IoLoop, APostFromTheLoopThreadRunsAfterTheTaskThatMadeIt) {
  auto loop = http::IoLoop::acquire();
  std::promise<int> second;
  auto f = second.get_future();
  int step = 0;
  loop->post([&] {
    loop->post([&] { second.set_value(step); });
    step = 1;
  });
  ASSERT_EQ(f.wait_for(kHangLimit), std::future_status::ready);
  EXPECT_EQ(f.get(), 1);
}

}  // namespace
}  // namespace mv::test
