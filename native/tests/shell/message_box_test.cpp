/*
 * Tests the message box logic. decode_message reads message, title, kind, buttons and shorter
 * forms, and a message is the program's own only when shorter is present, even empty. For such
 * messages, each form is bounded at kMaxFormBytes and at most eight shorter forms are allowed.
 * left_to_right_lines marks every line, and choose_form lays out forms fullest first, stopping at
 * the first that fits the room or scrolling the last.
 */
#include "shell/core/message_box.h"

#include <gtest/gtest.h>

#include <ostream>

namespace mv {

// Lets gtest print a FormChoice in failure messages; it is found by argument lookup in namespace
// mv.
void PrintTo(const FormChoice& c, std::ostream* os) {
  *os << "form " << c.form;
  if (c.scroll_height) *os << ", scrolled at " << *c.scroll_height;
}

namespace {

using nlohmann::json;

constexpr const char* kCommand = "plugin:dialog|message";

MessageRequest decode(const json& args) { return decode_message(Args(kCommand, args)); }

// Returns the ArgError text, or "(decoded)" when decoding succeeds.
std::string refusal(const json& args) {
  try {
    decode(args);
  } catch (const ArgError& e) {
    return e.what();
  }
  return "(decoded)";
}

TEST(MessageBox, OnlyAMessageWithShorterFormsIsTheProgramsOwn) {
  // Null fields count as absent: kind defaults to "info", and "OkCancel" sets ok_cancel.
  auto plain = decode({{"message", "Hi"}, {"title", nullptr}, {"kind", nullptr}, {"buttons", "OkCancel"}, {"shorter", nullptr}});
  EXPECT_FALSE(plain.own());
  EXPECT_EQ(plain.kind, "info");
  EXPECT_TRUE(plain.ok_cancel);
  EXPECT_FALSE(decode({{"message", "Hi"}}).own());

  auto none = decode({{"message", "Imported 2 items."}, {"shorter", json::array()}});
  EXPECT_TRUE(none.own());
  EXPECT_TRUE(none.shorter->empty());
  auto own = decode({{"message", "long"}, {"kind", "warning"}, {"shorter", {"short", "least"}}});
  EXPECT_EQ(*own.shorter, (std::vector<std::string>{"short", "least"}));
  EXPECT_EQ(own.kind, "warning");
  EXPECT_FALSE(own.ok_cancel);
}

TEST(MessageBox, RefusesMalformedAndOversizedForms) {
  // The error texts put kMaxFormBytes at 65536: `most` is exactly the bound and `over` is one byte
  // past it.
  std::string most(kMaxFormBytes, 'x');
  std::string over(kMaxFormBytes + 1, 'x');
  struct Case {
    json args;
    std::string said;
  } cases[] = {
      {{{"message", "a"}, {"shorter", {"b", 5}}},
       "invalid args `shorter` for command `plugin:dialog|message`: invalid type: integer `5`, expected a string"},
      {{{"message", "a"}, {"shorter", "b"}},
       "invalid args `shorter` for command `plugin:dialog|message`: invalid type: string \"b\", expected a sequence"},
      {{{"message", "a"}, {"shorter", json::array({"1", "2", "3", "4", "5", "6", "7", "8", "9"})}},
       "invalid args `shorter` for command `plugin:dialog|message`: invalid length 9, expected at most 8 forms"},
      {{{"message", "a"}, {"shorter", {most, over}}},
       "invalid args `shorter` for command `plugin:dialog|message`: invalid length 65537, expected a form of at most "
       "65536 bytes"},
      {{{"message", over}, {"shorter", json::array()}},
       "invalid args `message` for command `plugin:dialog|message`: invalid length 65537, expected a form of at most "
       "65536 bytes"},
      // The bounds are the largest a form may be; a page's own text is not bounded here.
      {{{"message", most}, {"shorter", json::array({"1", "2", "3", "4", "5", "6", "7", most})}}, "(decoded)"},
      {{{"message", std::string(1 << 20, 'x')}}, "(decoded)"},
  };
  // The dump is cut to 80 characters because some cases hold a megabyte of text.
  for (const auto& c : cases) EXPECT_EQ(refusal(c.args), c.said) << c.args.dump().substr(0, 80);
}

TEST(MessageBox, StartsEachLineOfAnOwnMessageLeftToRight) {
  const std::string mark = "\xE2\x80\x8E";
  struct Case {
    std::string text, shown;
  } cases[] = {
      {"Imported.", mark + "Imported."},
      {"Head.\n\n\"\xD7\x90\" x.\n\"B\" y.", mark + "Head.\n" + mark + "\n" + mark + "\"\xD7\x90\" x.\n" + mark + "\"B\" y."},
      {"", mark},
      {"a\n", mark + "a\n" + mark},
  };
  // Every line gets the mark, including empty lines, the empty text and the empty line after a
  // trailing newline.
  for (const auto& c : cases) EXPECT_EQ(left_to_right_lines(c.text), c.shown) << c.text;
}

// Boxes of a message's forms, fullest first, and the room there is.
struct Fit {
  const char* what;
  // From the scroll cases, each pair's difference is the height around the text, 100 in every case
  // here.
  std::vector<BoxHeight> boxes;
  int room;
  FormChoice chosen;
  // How many boxes the chooser laid out before deciding.
  size_t measured;
};

TEST(MessageBox, ShowsTheFullestFormThatFitsAndLaysOutNoneAfterIt) {
  // 801 > 800 rejects the second form of "a shorter one fits", and 800 ≤ 800 fits in "exactly". In
  // "hardly any room", 120 less the 100 around would leave 20, yet the text scrolls at 60.
  Fit fits[] = {
      {"the full form fits", {{500, 400}, {300, 200}}, 800, {0, std::nullopt}, 1},
      {"exactly", {{800, 700}, {300, 200}}, 800, {0, std::nullopt}, 1},
      {"a shorter one fits", {{1200, 1100}, {801, 701}, {600, 500}, {300, 200}}, 800, {2, std::nullopt}, 3},
      {"only the last", {{1200, 1100}, {900, 800}, {700, 600}}, 800, {2, std::nullopt}, 3},
      {"a message without shorter forms", {{300, 200}}, 800, {0, std::nullopt}, 1},
      // Its text scrolled in what the box leaves of the room: 800 less the 100 around it.
      {"none fits", {{2000, 1900}, {1500, 1400}, {900, 800}}, 800, {2, 700}, 3},
      {"none fits, without shorter forms", {{2000, 1900}}, 800, {0, 700}, 1},
      // A screen too low for the box's buttons still shows a few lines of text.
      {"hardly any room", {{900, 800}}, 120, {0, 60}, 1},
  };
  for (const auto& f : fits) {
    size_t measured = 0;
    // The callback checks that indices are asked for as 0, 1, 2 in turn. In every case the count
    // ends at the chosen index plus one, so no form after the choice is laid out.
    FormChoice chosen = choose_form(f.boxes.size(), f.room, [&](size_t i) {
      EXPECT_EQ(i, measured) << f.what << ": laid out out of order";
      ++measured;
      return f.boxes.at(i);
    });
    EXPECT_EQ(chosen, f.chosen) << f.what;
    EXPECT_EQ(measured, f.measured) << f.what;
  }
}

}  // namespace
}  // namespace mv
