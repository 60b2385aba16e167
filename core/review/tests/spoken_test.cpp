// Spoken notes: a leading command word becomes the note's action.

#include "quarnel/review/spoken.hpp"

#include <gtest/gtest.h>

namespace quarnel::review {
namespace {

// A command counts as a whole word at the start, in any case, and the punctuation and spaces after
// it go with it. A letter or digit right behind it, é included, leaves the note as dictated.
TEST(SpokenNoteTest, CommandWords) {
  struct Case {
    const char* dictation;
    const char* note;
    Action action;
  };
  // "keep this" stays a plain note although Action::Keep exists. With no text left, the microphone
  // stands alone without a trailing space, and an invalid byte becomes U+FFFD.
  const Case cases[] = {
      {"fix: the date is wrong", "🎙 the date is wrong", Action::Fix},
      {"  Simplify,  this part ", "🎙 this part", Action::Simplify},
      {"expand \u2014 say more", "🎙 say more", Action::Expand},
      {"verify?! the figures", "🎙 the figures", Action::Verify},
      {"QUESTION why", "🎙 why", Action::Question},
      {"FIX", "🎙", Action::Fix},
      {"fix...", "🎙", Action::Fix},
      {"fixes the thing", "🎙 fixes the thing", Action::Note},
      {"fix2 now", "🎙 fix2 now", Action::Note},
      {"fixé now", "🎙 fixé now", Action::Note},
      {"restructure the intro", "🎙 restructure the intro", Action::Note},
      {"keep this", "🎙 keep this", Action::Note},
      {"just a thought", "🎙 just a thought", Action::Note},
      {"", "🎙", Action::Note},
      {" \t\n", "🎙", Action::Note},
      {"\xFF fix", "🎙 \uFFFD fix", Action::Note},
  };
  for (const Case& c : cases) {
    auto got = spoken_note(c.dictation);
    EXPECT_EQ(got.note, c.note) << c.dictation;
    EXPECT_EQ(got.action, c.action) << c.dictation;
  }
}

}  // namespace
}  // namespace quarnel::review
