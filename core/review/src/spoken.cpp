// Spoken notes: "fix: the date is wrong" asks for a fix; anything else is a plain note.

#include "quarnel/review/spoken.hpp"

#include <unicode/uchar.h>

#include <array>
#include <optional>
#include <utility>

#include "quarnel/util/text.hpp"
#include "quarnel/util/utf8.hpp"
#include "text.hpp"

namespace quarnel::review {

namespace {

constexpr std::string_view kMicrophone = "\U0001F399";

// The names must be lower case: the comparison below folds only its first argument, the spoken
// word.
constexpr std::array<std::pair<std::string_view, Action>, 5> kCommands = {{
    {"fix", Action::Fix},
    {"simplify", Action::Simplify},
    {"expand", Action::Expand},
    {"verify", Action::Verify},
    {"question", Action::Question},
}};

bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] + 32) : a[i];
    if (x != b[i]) return false;
  }
  return true;
}

// The byte length of a separator after the command word at `pos`: white space or one of
// ",.:;!?-" and the en and em dashes; 0 for anything else.
std::size_t separator_at(std::string_view s, std::size_t pos) {
  // `pos` must lie inside `s`, since the byte there is read directly; both callers test for the
  // end first.
  if (std::size_t n = util::text::white_space_at(s, pos)) return n;
  if (std::string_view(",.:;!?-").find(s[pos]) != std::string_view::npos) return 1;
  std::string_view rest = s.substr(pos);
  if (rest.starts_with("\u2013") || rest.starts_with("\u2014")) return 3;
  return 0;
}

SpokenNote with_text(std::string_view text, Action action) {
  SpokenNote out;
  out.action = action;
  out.note = kMicrophone;
  if (!text.empty()) {
    out.note += ' ';
    out.note += text;
  }
  return out;
}

}  // namespace

// "Fix: the date" gives the word "Fix", which ends at 3; the colon and the space are then skipped,
// and the note is the microphone, a space and "the date" with Action::Fix. "fix3" has no separator
// after the word, so the whole text stays a plain note.
SpokenNote spoken_note(std::string_view dictation) {
  std::string decoded;
  if (!util::utf8::is_valid(dictation)) {
    // `dictation` becomes a view of `decoded`, which is therefore declared outside this block and
    // lives as long as the function.
    decoded = util::utf8::lossy(dictation);
    dictation = decoded;
  }
  std::string_view text = util::text::trim(dictation, util::text::Space::White);
  if (text.empty()) return with_text({}, Action::Note);

  std::size_t end = 0;
  while (end < text.size()) {
    std::size_t at = end;
    char32_t c = util::utf8::next(text, at);
    // Letters of every script extend the word, so "fixé" is read as one unknown word and not as
    // "fix" followed by something else.
    if (!u_isUAlphabetic(static_cast<UChar32>(c))) break;
    end = at;
  }
  std::string_view word = text.substr(0, end);
  std::optional<Action> action;
  for (const auto& [name, act] : kCommands)
    if (ascii_iequal(word, name)) action = act;
  // A command alone, such as "verify", is accepted too: its action is kept and the note is just
  // the microphone.
  if (!action || (end < text.size() && separator_at(text, end) == 0))
    return with_text(text, Action::Note);
  std::size_t rest = end;
  while (rest < text.size()) {
    std::size_t n = separator_at(text, rest);
    if (n == 0) break;
    rest += n;
  }
  return with_text(text.substr(rest), *action);
}

}  // namespace quarnel::review
