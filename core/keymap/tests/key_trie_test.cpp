// The key trie document: member order, leaves, Meta keys and the consistency checks.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "quarnel/keymap/key_trie.hpp"
#include "trie_build.hpp"

namespace quarnel::keymap {
namespace {

using json = nlohmann::ordered_json;  // keeps the order the document was written in

// Gives the names in document order only because the json alias here keeps insertion order; the
// library's default object type would sort them and hide a wrong order.
std::vector<std::string> member_names(const json& j) {
  std::vector<std::string> out;
  for (auto it = j.begin(); it != j.end(); ++it) out.push_back(it.key());
  return out;
}

TEST(KeyTrie, VimDocument) {
  const std::string text = trie_json(Style::Vim);
  const json doc = json::parse(text);
  // Parsing and dumping without indentation gives back the same text only if the document holds no
  // spare white space and no repeated member names.
  EXPECT_EQ(doc.dump(), text);  // compact
  EXPECT_EQ(member_names(doc),
            (std::vector<std::string>{"commandLine", "count", "countMax", "escMeta", "help",
                                      "hintAlphabet", "metaKeys", "root", "style", "timeoutMs",
                                      "version"}));
  // No Vim row uses Meta, and the member is then an empty object, neither left out nor null.
  EXPECT_EQ(doc["metaKeys"], json::object());
  EXPECT_EQ(doc["count"].dump(), R"({"digits":true,"metaDigits":false,"universal":null})");
  EXPECT_EQ(
      doc["commandLine"].dump(),
      R"({"commands":{"N":"prev-document","h":"help","n":"next-document","prev":"prev-document","q":"close","{n}":"goto-line","{n}n":"next-document"},"prefix":":"})");
  // Names are in byte order, so punctuation and capitals come before small letters and "C-y"
  // before "Escape". Only the first 21 are listed.
  const auto root = member_names(doc["root"]);
  const std::vector<std::string> first = {"'",   "/",   ":",   "?",   "C-b", "C-d", "C-e",
                                          "C-f", "C-i", "C-o", "C-u", "C-w", "C-y", "Escape",
                                          "F",   "G",   "N",   "[",   "]",   "f",   "g"};
  // Guards the iterator arithmetic below, which would run past the end of a shorter list.
  ASSERT_GE(root.size(), first.size());
  EXPECT_EQ(std::vector<std::string>(root.begin(), root.begin() + static_cast<long>(first.size())),
            first);
  // This leaf comes from a CountedAs row: "count" is true and "countCommand" names what a counted
  // press runs.
  EXPECT_EQ(
      doc["root"]["g"]["g"].dump(),
      R"({"command":"top","count":true,"countCommand":"goto-line","local":true,"register":false})");
  // A register row puts its leaf one level deeper, under "{a-z}", so the node for "m" itself holds
  // no command.
  EXPECT_EQ(doc["root"]["m"]["{a-z}"].dump(),
            R"({"command":"set-mark","count":false,"local":true,"register":true})");
  // "''" and the register form of "'" share a first key. They can live in one node because the
  // second quote and the "{a-z}" placeholder are different names.
  EXPECT_EQ(member_names(doc["root"]["'"]), (std::vector<std::string>{"'", "{a-z}"}));
  EXPECT_EQ(member_names(doc["root"]["g"]), (std::vector<std::string>{"T", "g", "t"}));
  EXPECT_EQ(doc["root"]["/"]["local"], false);
  EXPECT_EQ(doc["help"][0]["title"], "Moving");
  // A help row is written as a pair without member names: the list of keys, then the description.
  EXPECT_EQ(doc["help"][0]["rows"][0].dump(), R"([["{n}j","{n}C-e"],"Scroll down a line"])");
  EXPECT_GT(text.size(), 4000u);
  EXPECT_LT(text.size(), 7000u);
}

TEST(KeyTrie, EmacsDocument) {
  const std::string text = trie_json(Style::Emacs);
  const json doc = json::parse(text);
  EXPECT_EQ(doc["escMeta"], true);
  EXPECT_EQ(doc["count"].dump(), R"({"digits":false,"metaDigits":true,"universal":"C-u"})");
  EXPECT_EQ(
      doc["commandLine"].dump(),
      R"({"commands":{"goto-line {n}":"goto-line","next":"next-document","previous":"prev-document"},"prefix":"M-x "})");
  // Members are named after physical keys. The letters and punctuation come from the M- rows,
  // while no row binds Meta with a digit: the ten digits go with "metaDigits", the counts typed as
  // M-{n}.
  EXPECT_EQ(member_names(doc["metaKeys"]),
            (std::vector<std::string>{"Comma", "Digit0", "Digit1", "Digit2", "Digit3", "Digit4",
                                      "Digit5", "Digit6", "Digit7", "Digit8", "Digit9", "KeyG",
                                      "KeyV", "KeyW", "KeyX", "Period"}));
  // The pair holds the plain and the shifted character of one key, so this single entry serves
  // both "M-," and "M-<".
  EXPECT_EQ(doc["metaKeys"]["Comma"].dump(), R"([",","<"])");
  EXPECT_EQ(doc["metaKeys"]["Digit2"].dump(), R"(["2","@"])");
  EXPECT_EQ(doc["metaKeys"]["KeyV"].dump(), R"(["v","V"])");
  // "M-g g" is bound to goto-line itself, so it has a prompt and no "countCommand", unlike Vim's
  // "gg".
  EXPECT_EQ(
      doc["root"]["M-g"]["g"].dump(),
      R"({"command":"goto-line","count":true,"local":true,"prompt":"goto-line ","register":false})");
  EXPECT_EQ(member_names(doc["root"]["C-x"]),
            (std::vector<std::string>{"Left", "O", "Right", "k", "o", "r", "t"}));
  EXPECT_EQ(doc["root"]["C-x"]["r"]["Space"]["{a-z}"]["command"], "set-mark");
  EXPECT_EQ(doc["root"]["C-x"]["Right"]["command"], "next-document");
  EXPECT_EQ(doc["root"]["C-h"]["b"]["command"], "help");
  EXPECT_EQ(doc["root"]["C-h"]["?"]["command"], "help");
  EXPECT_EQ(doc["root"]["C-M-,"]["command"], "forward");
  // The trie names the key "Right", as checked above; the arrow appears only in the help text.
  EXPECT_NE(text.find("C-x →"), std::string::npos);  // the help shows the arrow, UTF-8
}

TEST(KeyTrie, TheChecksFireOnTablesMadeToFailThem) {
  // Both rows parse on their own, so build() succeeds and value() is fine here; the clash shows
  // only when the trie joins them.
  const TableRow prefix[] = {{"g", Command::Top, {}}, {"gg", Command::Bottom, {}}};
  auto a = detail::build_trie(Style::Vim, build(prefix).value());
  ASSERT_FALSE(a);
  EXPECT_EQ(a.error().kind, KeymapError::Kind::KeyAndPrefix);
  EXPECT_EQ(a.error().message, "keymap: g is both a command and a prefix");
  // The same clash in the other order. When "g" arrives its node already exists because of "gg",
  // so the error differs from the first case, and its message covers both a repeated binding and a
  // prefix.
  const TableRow twice[] = {{"gg", Command::Top, {}}, {"g", Command::Bottom, {}}};
  auto b = detail::build_trie(Style::Vim, build(twice).value());
  ASSERT_FALSE(b);
  EXPECT_EQ(b.error().kind, KeymapError::Kind::BoundTwice);
  EXPECT_EQ(b.error().message, "keymap: g is bound twice or is a prefix");
  // Meta characters are looked up on a US keyboard, so one that no key there types is an error and
  // is not dropped silently.
  auto c = detail::meta_key_codes({U'é'});
  ASSERT_FALSE(c);
  EXPECT_EQ(c.error().kind, KeymapError::Kind::NoUsKey);
  EXPECT_EQ(c.error().message, "keymap: no US key types 'é'");
  // A binding without keys has no place for its leaf and is refused as well.
  EXPECT_FALSE(detail::build_trie(Style::Vim, {Binding{}}));
}

}  // namespace
}  // namespace quarnel::keymap
