// The shortcut actions' table and the check of an invocation from the command line.

#include <gtest/gtest.h>

#include "quarnel/app/intent_actions.hpp"

namespace quarnel::app::intents {
namespace {

TEST(IntentActions, ListsTheTenShortcutsInOrder) {
  // The whole text is compared at once, so order, padding and the final line break all count.
  // Titles start after 20 characters: "read-document PATH" takes 18 plus two spaces, "listen"
  // takes 6 plus fourteen. The check also accepts names that are not listed here, such as find and
  // go-to-section.
  EXPECT_EQ(list_actions_text(),
            "listen              Listen\n"
            "read-document PATH  Read a Document\n"
            "what-changed        What Changed?\n"
            "read-newest         Read the Newest\n"
            "add-note TEXT       Add a Note\n"
            "mark                Mark This\n"
            "pause-listening     Pause\n"
            "resume-listening    Resume\n"
            "next-section        Next Section\n"
            "previous-section    Previous Section\n");
}

TEST(IntentActions, AnOmittedTextSizeStepIsLarger) {
  // nullopt means the argument was left out. The check itself fills in the default, so the result
  // already carries a step.
  auto got = check_invocation("change-text-size", std::nullopt, false);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->argument, "larger");
}

TEST(IntentActions, ChecksNamesAndArguments) {
  // One character over the limit. It is declared before the table because its row keeps only a
  // view of it.
  const std::string long_note(kMaxArgument + 1, 'x');
  const struct {
    std::string_view name;
    // The "/a\0b" row gives its length of 4, since a view made from the bare literal would end at
    // "/a".
    std::optional<std::string_view> argument;
    bool extra;
    // An unknown name is repeated in the error for "nope", but not when it is empty or holds
    // control characters, which keeps an escape sequence out of the message.
    std::string error;  // empty: accepted
  } cases[] = {
      {"what-changed", std::nullopt, false, ""},
      {"add-note", "check this", false, ""},
      {"read-document", "/home/me/a.md", false, ""},
      {"nope", std::nullopt, false, "quarnel-studio: no action named nope"},
      {"\x1b]0;x\x07", std::nullopt, false, "quarnel-studio: no such action"},
      {"", std::nullopt, false, "quarnel-studio: no such action"},
      {"add-note", std::nullopt, false, "quarnel-studio: add-note needs TEXT"},
      {"add-note", "", false, "quarnel-studio: add-note needs TEXT"},
      {"read-document", std::nullopt, false, "quarnel-studio: read-document needs PATH"},
      {"mark", "x", false, "quarnel-studio: mark takes no argument"},
      {"add-note", "a", true, "quarnel-studio: too many arguments for add-note"},
      {"add-note", long_note, false,
       "quarnel-studio: the TEXT of add-note is longer than 10,000 characters"},
      {"read-document", std::string_view("/a\0b", 4), false,
       "quarnel-studio: the PATH of read-document holds a NUL character"},
      {"open-document", "/home/me/a.md\n/etc/passwd", false,
       "quarnel-studio: the PATH of open-document holds a line break"},
      {"open-document", "/home/me/a\r.md", false,
       "quarnel-studio: the PATH of open-document holds a line break"},
      {"find", "two\nlines", false, ""},
      {"go-to-section", "Setup", false, ""},
      {"go-to-section", std::nullopt, false, "quarnel-studio: go-to-section needs SECTION"},
      {"change-text-size", "smaller", false, ""},
      {"change-text-size", "huge", false,
       "quarnel-studio: the STEP of change-text-size is one of larger|smaller|actual"},
      {"mark-as-read", "now", false, "quarnel-studio: mark-as-read takes no argument"},
  };
  for (const auto& c : cases) {
    auto got = check_invocation(c.name, c.argument, c.extra);
    if (c.error.empty()) {
      // The streamed text is evaluated only when the assertion fails, which is the only time
      // error() may be read.
      ASSERT_TRUE(got) << c.name << ": " << got.error();
      EXPECT_EQ(got->action->name, c.name);
    } else {
      ASSERT_FALSE(got) << c.name;
      EXPECT_EQ(got.error(), c.error);
    }
  }
}

}  // namespace
}  // namespace quarnel::app::intents
