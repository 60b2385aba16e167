// Change descriptions: the section and spoken excerpt of each changed block, taken from the
// read-aloud script of the new text so an excerpt reads the way the document is spoken.

#include "quarnel/doc/describe.hpp"

#include "quarnel/doc/speech.hpp"
#include "white_space.hpp"

namespace quarnel::describe {

namespace {

constexpr std::string_view kJoin = " \u00B7 ";
constexpr std::string_view kEllipsis = "\u2026";

bool lead_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

// At most `limit` characters; longer text is cut before its last space within the limit
// and ends in "…".
std::string shorten(std::string text, std::size_t limit) {
  std::size_t chars = 0;
  std::size_t cut = text.size();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!lead_byte(text[i])) continue;
    if (chars == limit) {
      cut = i;
      break;
    }
    ++chars;
  }
  if (cut == text.size()) return text;
  std::string_view head = std::string_view(text).substr(0, cut);
  std::size_t space = head.rfind(' ');
  if (space != std::string_view::npos) head = head.substr(0, space);
  std::string out(head);
  out += kEllipsis;
  return out;
}

}  // namespace

std::vector<ChangeDescription> describe_changes_with(std::string_view text, format::Format format,
                                                     const dialect::Dialect& dialect,
                                                     std::span<const blocks::BlockChange> changes) {
  speech::Options options;
  options.read_code = true;
  options.skip_tables = false;
  options.format = format;
  options.dialect = dialect;
  std::vector<speech::SpeechSegment> script = speech::speech_script(text, options);

  std::vector<ChangeDescription> out;
  out.reserve(changes.size());
  for (const blocks::BlockChange& change : changes) {
    ChangeDescription d;
    d.kind = change.kind;
    d.start_line = change.start_line;
    d.end_line = change.end_line;
    for (auto it = script.rbegin(); it != script.rend(); ++it) {
      if (it->kind == speech::Kind::Heading && it->start_line <= change.start_line) {
        d.section = std::string(doc::ws::trim(it->text));
        break;
      }
    }
    if (change.kind != blocks::BlockChangeKind::Removed) {
      std::string excerpt;
      for (const speech::SpeechSegment& s : script) {
        if (s.start_line > change.end_line || s.end_line < change.start_line) continue;
        if (!excerpt.empty()) excerpt += kJoin;
        excerpt += speech::collapse_white_space(s.text);
      }
      d.excerpt = shorten(std::move(excerpt), kExcerptChars);
    }
    out.push_back(std::move(d));
  }
  return out;
}

}  // namespace quarnel::describe
