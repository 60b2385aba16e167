// The key tables for the front end: equal to the core's, empty for an unknown style.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ffi_bodies.hpp"
#include "quarnel/keymap/key_help.hpp"
#include "quarnel/keymap/key_trie.hpp"

namespace {

namespace keys = quarnel::ffi::keys;
namespace keymap = quarnel::keymap;

// Holds the front end's key tables, looked up by style name, against the core's tables. A name
// must match exactly: capitals, spaces or an extra byte give empty answers, not an error. For the
// two known names the help rows, the trie's JSON and the description must equal what the core
// gives for the matching enum value.
TEST(KeymapBodies, UnknownStylesGiveEmptyAnswers) {
  // The explicit length 4 keeps the NUL byte in the last name; without it the string would end
  // there and be plain "vim", a known style.
  for (const std::string& style :
       std::vector<std::string>{"Vim", "vim ", " emacs", "", "EMACS", std::string("vim\0", 4)}) {
    EXPECT_TRUE(keys::keymap_help(style).empty()) << style;
    EXPECT_EQ(keys::keymap_json(style), "") << style;
    EXPECT_EQ(keys::keymap_description(style), "") << style;
  }
}

TEST(KeymapBodies, EachStyleIsTheCoreTableWithKeysJoined) {
  bool joined = false;
  for (const auto& [name, style] :
       {std::pair{"vim", keymap::Style::Vim}, std::pair{"emacs", keymap::Style::Emacs}}) {
    const auto want = keymap::help(style);
    const auto got = keys::keymap_help(name);
    ASSERT_EQ(got.size(), want.size()) << name;
    for (std::size_t g = 0; g < want.size(); ++g) {
      EXPECT_EQ(got[g].title, want[g].title);
      ASSERT_EQ(got[g].rows.size(), want[g].rows.size());
      for (std::size_t r = 0; r < want[g].rows.size(); ++r) {
        std::string keys_text = want[g].rows[r].keys.front();
        // A row with the keys "a", "b" and "c" has to arrive as the single string "a, b, c".
        for (std::size_t k = 1; k < want[g].rows[r].keys.size(); ++k)
          keys_text += ", " + want[g].rows[r].keys[k];
        joined = joined || want[g].rows[r].keys.size() > 1;
        EXPECT_EQ(got[g].rows[r].keys, keys_text);
        EXPECT_EQ(got[g].rows[r].description, want[g].rows[r].description);
      }
    }
    EXPECT_EQ(keys::keymap_json(name), keymap::trie_json(style));
    EXPECT_EQ(keys::keymap_description(name), keymap::description(style));
  }
  EXPECT_TRUE(joined) << "some row should have several keys";
  EXPECT_EQ(keys::keymap_description("vim"),
            "Move, search and jump with Vim keys. Press ? in a document for the full list.");
}

}  // namespace
