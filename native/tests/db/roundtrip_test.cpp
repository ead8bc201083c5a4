#include "db/local_data.h"
#include "db/test_db.h"
#include "util/json_read.h"
#include "util/json_write.h"

namespace mv::test {
namespace {

// A tree saved and loaded back, compared as exact compact text: extras, legacy child
// arrays, odd bodies, ids, texts and key order as the loader must answer them.
TEST(RoundTrip, GoldenTree) {
  TestDb t;
  auto input = parse_json(read_fixture("db/roundtrip_in.json"));
  ASSERT_TRUE(input);
  std::string expected = read_fixture("db/roundtrip_out.json");
  expected.pop_back();  // the file's final line break

  ASSERT_TRUE(db::save_workspace_data(t.conn, std::nullopt, input->get_ref<const nlohmann::json::array_t&>()));
  auto loaded = db::load_workspace_data(t.conn, std::nullopt);
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(*loaded, expected);

  // What a load answers is stable under another save.
  auto reread = parse_json(*loaded);
  ASSERT_TRUE(reread);
  ASSERT_TRUE(db::save_workspace_data(t.conn, std::nullopt, reread->get_ref<const nlohmann::json::array_t&>()));
  auto again = db::load_workspace_data(t.conn, std::nullopt);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, expected);
}

}  // namespace
}  // namespace mv::test
