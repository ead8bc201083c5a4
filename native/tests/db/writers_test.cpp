#include <condition_variable>
#include <thread>
#include <future>
#include <mutex>

#include "db/local_data.h"
#include "db/test_db.h"

namespace mv::test {
namespace {

using nlohmann::json;

// Tells when its connection first finds the database locked, then retries the way the
// busy timeout does; the long bound only keeps a broken test from hanging.
struct BusyWatch {
  std::mutex mutex;
  std::condition_variable changed;
  bool waiting = false;
  bool done = false;

  static int on_busy(void* self_ptr, int attempts) {
    auto* self = static_cast<BusyWatch*>(self_ptr);
    {
      std::lock_guard lock(self->mutex);
      self->waiting = true;
    }
    self->changed.notify_all();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return attempts < 60'000;
  }
  void finished() {
    {
      std::lock_guard lock(mutex);
      done = true;
    }
    changed.notify_all();
  }
  // True once the connection waits for the lock; false when its work ended without waiting.
  bool wait_until_blocked() {
    std::unique_lock lock(mutex);
    changed.wait_for(lock, std::chrono::seconds(60), [&] { return waiting || done; });
    return waiting;
  }
};

// Two copies of the program on one data folder: the second saves while the first holds
// the write lock. The save waits for the lock instead of failing, and both writes stay.
TEST(TwoWriters, ASaveWaitsForTheOtherWriter) {
  TestDb first;
  std::ostringstream log;
  auto opened = db::open_database(first.path, log);
  ASSERT_TRUE(std::holds_alternative<db::Connection>(opened));
  db::Connection second = std::move(std::get<db::Connection>(opened));
  BusyWatch watch;
  sqlite3_busy_handler(second.get(), &BusyWatch::on_busy, &watch);

  auto tx = db::Transaction::begin(first.conn);
  ASSERT_TRUE(tx);
  exec(first.conn, "INSERT INTO workspace(id, name, sort_index) VALUES ('ws-first', 'First', 1)");

  json tree = json::parse(R"([{"id": "pj-second", "name": "From the second copy", "children": []}])");
  auto saved = std::async(std::launch::async, [&] {
    auto status = db::save_workspace_data(second, std::string("ws-default"), tree.get_ref<const json::array_t&>());
    watch.finished();
    return status;
  });
  bool blocked = watch.wait_until_blocked();
  ASSERT_TRUE(tx->commit());
  auto status = saved.get();
  ASSERT_TRUE(status) << status.error();
  EXPECT_TRUE(blocked);
  EXPECT_EQ(rows(first.conn, "SELECT id FROM workspace ORDER BY id"), json::parse(R"([["ws-default"],["ws-first"]])"));
  EXPECT_EQ(scalar(first.conn, "SELECT name FROM kl_project WHERE id = 'pj-second'"), "From the second copy");
}

}  // namespace
}  // namespace mv::test
