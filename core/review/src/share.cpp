// Review texts for people. Everything an author wrote is escaped and kept on its line, so
// a shared message or report renders as the structure it was built with.

#include "quarnel/review/share.hpp"

#include <unicode/uchar.h>

#include <algorithm>

#include "quarnel/admonitions/admonitions.hpp"
#include "quarnel/folder/one_line.hpp"
#include "quarnel/remote/deep_link.hpp"
#include "quarnel/render/render.hpp"
#include "quarnel/util/utf8.hpp"
#include "text.hpp"

namespace quarnel::review::share {

namespace {

using NoteRefs = std::vector<std::reference_wrapper<const Annotation>>;

// Characters that can start Markdown or HTML markup anywhere in a line. Those that matter only at
// its beginning are left to line_start().
constexpr std::string_view kEscaped = "\\`*_[]<>|#~&";

// Gives one element per character, so that cutting or inspecting text cannot split a UTF-8
// sequence. Invalid bytes are repaired first.
std::u32string decode(std::string_view text) {
  const std::string valid = util::utf8::lossy(text);
  std::u32string out;
  std::size_t pos = 0;
  while (pos < valid.size()) out.push_back(util::utf8::next(valid, pos));
  return out;
}

std::string encode_chars(std::u32string_view chars) {
  std::string out;
  for (char32_t c : chars) util::utf8::append(out, c);
  return out;
}

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

std::string plural(std::size_t n, std::string_view word) {
  return std::to_string(n) + " " + std::string(word) + (n == 1 ? "" : "s");
}

// The result is also the grouping key in person_report(), so two paths that read the same fall
// under one heading.
std::string joined_path(const std::vector<std::string>& headings) {
  std::string out;
  for (std::size_t i = 0; i < headings.size(); ++i) {
    if (i > 0) out += " \u203a ";
    out += headings[i];
  }
  return out;
}

}  // namespace

std::string_view label(Action action) {
  // There is no default case, so a compiler can warn when a new action lacks a label. The return
  // after the switch serves values outside the enumeration.
  switch (action) {
    case Action::Fix:
      return "Fix";
    case Action::Simplify:
      return "Simplify";
    case Action::Expand:
      return "Expand";
    case Action::Verify:
      return "Verify";
    case Action::Question:
      return "Question";
    case Action::Restructure:
      return "Restructure";
    case Action::Keep:
      return "Keep";
    case Action::Note:
      return "Note";
  }
  return "Note";
}

// Returns references into `notes`, which must outlive the result and stay unchanged. Keep notes
// are left out even with `all`; protected_notes() collects them, whatever their status.
NoteRefs shared_notes(const std::vector<Annotation>& notes, bool all) {
  NoteRefs out;
  for (const auto& n : notes)
    if (n.action != Action::Keep && (all || n.status == Status::Open)) out.emplace_back(n);
  return out;
}

NoteRefs protected_notes(const std::vector<Annotation>& notes) {
  NoteRefs out;
  for (const auto& n : notes)
    if (n.action == Action::Keep) out.emplace_back(n);
  return out;
}

// Folds the text to one line before escaping, so an author's line break cannot start a new block.
// `a*b` becomes `a\*b`. Going byte by byte is fine, because no byte of a multi-byte UTF-8
// character equals an ASCII one.
std::string escape(std::string_view text) {
  const std::string line = quarnel::folder::one_line(detail::without_bidi_controls(text));
  std::string out;
  out.reserve(line.size());
  for (char c : line) {
    if (kEscaped.find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

// Apply this after escape(), and only to text that begins a line. In the other order, the
// backslash added here would itself be escaped and stop working.
std::string line_start(std::string_view text) {
  if (!text.empty() && (text.front() == '+' || text.front() == '-' || text.front() == '='))
    return "\\" + std::string(text);
  if (admonitions::header(text)) return "\\" + std::string(text);
  // A number starts a list only when a dot or parenthesis follows: `1. x` becomes `1\. x`, while
  // `2024 was` is unchanged.
  std::size_t digits = 0;
  while (digits < text.size() && is_ascii_digit(text[digits])) ++digits;
  if (digits > 0 && digits < text.size() && (text[digits] == '.' || text[digits] == ')'))
    return std::string(text.substr(0, digits)) + "\\" + std::string(text.substr(digits));
  return std::string(text);
}

// Returns up to 60 characters, plus an ellipsis if anything was cut. The result is not escaped;
// callers do that afterwards, so added backslashes do not count towards the limit and a cut cannot
// part one from its character.
std::string short_quote(std::string_view text) {
  const std::string line = quarnel::folder::one_line(text);
  std::u32string chars = decode(line);
  if (chars.size() <= 60) return line;
  chars.resize(60);
  // Goes back to the last space within the limit, so a space at index 54 leaves 54 characters.
  // Text without a space is cut at 60.
  if (const std::size_t space = chars.rfind(U' '); space != std::u32string::npos)
    chars.resize(space);
  while (!chars.empty() && (chars.back() == U',' || chars.back() == U':' || chars.back() == U';'))
    chars.pop_back();
  return encode_chars(chars) + "\u2026";
}

std::string named(const ShareContext& context) {
  std::string out = escape(context.title);
  if (context.remote && context.remote->request)
    out += " \u00b7 " + detail::replace_all(escape(*context.remote->request), "\\#", "#");
  return out;
}

std::string file_link(const RemoteSource& remote, std::string_view commit) {
  return "https://" + remote.host + "/" + remote::encode(remote.project) +
         (remote.forge == Forge::GitLab ? "/-/blob/" : "/blob/") + remote::encode(commit) + "/" +
         remote::encode(remote.path);
}

std::string line_link(const RemoteSource& remote, std::string_view commit, std::uint64_t start,
                      std::uint64_t end) {
  std::string out = file_link(remote, commit) + "#L" + std::to_string(start);
  if (end > start) out += (remote.forge == Forge::GitLab ? "-" : "-L") + std::to_string(end);
  return out;
}

std::string location(const Annotation& note, const ShareContext& context) {
  std::uint64_t start = note.start_line;
  std::uint64_t end = note.end_line;
  std::string commit;
  if (context.remote) {
    // Line numbers and commit must come from the same reading, or the link would point at other
    // text. A recorded reading with a nonzero start supplies both; otherwise the note's own lines
    // go with the context's commit.
    if (note.read_at && note.read_at->start_line != 0) {
      start = note.read_at->start_line;
      // Raises an end that lies before the start: a start of 40 with an end of 0 gives `L40`.
      end = std::max(note.read_at->end_line, note.read_at->start_line);
      commit = note.read_at->commit;
    } else {
      commit = context.remote->commit;
    }
  }
  std::string label_text = "L" + std::to_string(start);
  if (end > start) label_text += "\u2013" + std::to_string(end);
  if (!context.remote) return label_text;
  return "[" + label_text + "](" + line_link(*context.remote, commit, start, end) + ")";
}

std::string share_title(std::string_view markdown, std::string_view fallback) {
  const auto rendered =
      render::render_styled(markdown, util::format::Format::Markdown, structure::dialect::Dialect{},
                            render::Style::Preview);
  // Only the first outline entry is considered. If its text is empty, the fallback is used rather
  // than a later heading.
  if (!rendered.outline.empty()) {
    std::string title = quarnel::folder::one_line(rendered.outline.front().text);
    if (!title.empty()) return title;
  }
  return std::string(fallback);
}

// Turns a file-like title into words to be read aloud: `release_notes-v2.1.md` becomes `release
// notes version 2.1`.
std::string spoken_title(std::string_view title) {
  std::string text(util::text::trim(title, util::text::Space::White));
  for (std::string_view ext : {".markdown", ".md", ".asciidoc", ".adoc", ".txt"}) {
    // The strict comparison leaves a title such as `.md` whole instead of emptying it. The break
    // below removes at most one extension, so `a.md.txt` still has its `.md` at that point.
    if (text.size() > ext.size()) {
      std::string tail = text.substr(text.size() - ext.size());
      for (char& c : tail)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (tail == ext) {
        text.resize(text.size() - ext.size());
        break;
      }
    }
  }
  std::u32string chars = decode(text);
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const char32_t c = chars[i];
    if (c == U'_' || c == U'-') {
      chars[i] = U' ';
    } else if (c == U'.' && i > 0 && i + 1 < chars.size() &&
               u_hasBinaryProperty(static_cast<UChar32>(chars[i - 1]), UCHAR_ALPHABETIC) &&
               u_hasBinaryProperty(static_cast<UChar32>(chars[i + 1]), UCHAR_ALPHABETIC)) {
      chars[i] = U' ';
    }
  }
  std::string out;
  std::u32string word;
  // Adds the collected word to the output with a single space between words. The early return for
  // an empty word makes runs of white space collapse.
  auto flush = [&] {
    if (word.empty()) return;
    if (!out.empty()) out += ' ';
    // Only a `v` followed directly by a digit is spelled out, so a word like `vault` is untouched.
    if (word.size() >= 2 && (word[0] == U'v' || word[0] == U'V') && word[1] >= U'0' &&
        word[1] <= U'9') {
      out += "version " + encode_chars(std::u32string_view(word).substr(1));
    } else {
      out += encode_chars(word);
    }
    word.clear();
  };
  for (char32_t c : chars) {
    if (util::text::is_white_space(c)) {
      flush();
    } else {
      word.push_back(c);
    }
  }
  // The last word has no white space after it, so the loop leaves it unwritten.
  flush();
  return out;
}

std::string person_message(const Review& review, const ShareContext& context, bool all) {
  const NoteRefs notes = shared_notes(review.notes, all);
  std::string out =
      "Review of " + named(context) + " \u2014 " + plural(notes.size(), "note") + "\n\n";
  // The instruction opens a line and so goes through line_start() as well; the quotes and note
  // texts below stand mid-line and need only escape().
  if (!util::text::trim(review.instruction, util::text::Space::White).empty())
    out += line_start(escape(review.instruction)) + "\n\n";
  for (const Annotation& n : notes) {
    out += "- ";
    out += label(n.action);
    // Without `all` the list holds open notes only, so a status is worth showing just for the
    // others.
    if (all && n.status != Status::Open) out += " (" + std::string(name(n.status)) + ")";
    out += " \u00b7 \"" + escape(short_quote(n.quote)) + "\"";
    if (!util::text::trim(n.note, util::text::Space::White).empty())
      out += " \u2014 " + escape(n.note);
    out += " (" + location(n, context) + ")\n";
  }
  return out;
}

// The date comes from the caller, so the report depends on its arguments and not on the clock.
std::string person_report(const Review& review, const ShareContext& context, bool all,
                          std::string_view date) {
  const NoteRefs notes = shared_notes(review.notes, all);
  const NoteRefs keep = protected_notes(review.notes);
  std::string out = "# Review of " + named(context) + "\n\n";
  if (context.remote) {
    const RemoteSource& r = *context.remote;
    out += "[" + escape(r.project) + " \u00b7 " + escape(r.ref_name) + " @ " +
           r.commit.substr(0, 10) + "](" + file_link(r, r.commit) + ") \u00b7 " +
           std::string(date) + "\n\n";
  } else {
    std::string shown = detail::without_bidi_controls(context.display_path);
    // Backslash escapes do not work inside a code span, so backticks in the path are replaced; one
    // left in place would end the span.
    std::replace(shown.begin(), shown.end(), '`', '\'');
    out += "`" + shown + "` \u00b7 " + std::string(date) + "\n\n";
  }
  out += std::to_string(notes.size()) + " " + (all ? "" : "open ") + "note" +
         (notes.size() == 1 ? "" : "s");
  if (!notes.empty()) {
    // Kept as a list to preserve the order in which actions first occur: Fix, Question, Fix gives
    // `3 open notes: 2 Fix, 1 Question.`
    std::vector<std::pair<Action, std::size_t>> counts;
    for (const Annotation& n : notes) {
      auto it = std::find_if(counts.begin(), counts.end(),
                             [&](const auto& c) { return c.first == n.action; });
      if (it == counts.end()) {
        counts.emplace_back(n.action, 1);
      } else {
        ++it->second;
      }
    }
    out += ": ";
    for (std::size_t i = 0; i < counts.size(); ++i) {
      if (i > 0) out += ", ";
      out += std::to_string(counts[i].second) + " " + std::string(label(counts[i].first));
    }
  }
  if (!keep.empty()) out += "; " + plural(keep.size(), "passage") + " marked Keep";
  out += ".\n\n";
  if (!util::text::trim(review.instruction, util::text::Space::White).empty())
    out += "> Instruction for all notes: " + escape(review.instruction) + "\n\n";

  NoteRefs sorted = notes;
  // The sort is stable, so notes that start on the same line keep their order from the review. It
  // uses the note's own line, which may differ from the one location() shows.
  std::stable_sort(sorted.begin(), sorted.end(), [](const Annotation& a, const Annotation& b) {
    return a.start_line < b.start_line;
  });
  // Groups appear in the order of their first note, and a later note under the same heading path
  // joins its group even when others lie between.
  std::vector<std::pair<std::string, NoteRefs>> groups;
  for (const Annotation& n : sorted) {
    const std::string group = n.heading_path.empty() ? "Other notes" : joined_path(n.heading_path);
    auto it =
        std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == group; });
    if (it == groups.end()) {
      groups.emplace_back(group, NoteRefs{std::cref(n)});
    } else {
      it->second.emplace_back(n);
    }
  }
  for (const auto& [group, members] : groups) {
    out += "## " + escape(group) + "\n\n";
    for (const Annotation& n : members) {
      out += "**" + std::string(label(n.action)) + "** \u00b7 " + location(n, context);
      if (all) out += " \u00b7 " + std::string(name(n.status));
      out += "\n\n";
      // The quote is split before escaping, because escape() would fold it into one line. Each
      // line then gets its own `>` and its own check for markup at its start.
      detail::for_each_line(
          n.quote, [&](std::string_view line) { out += "> " + line_start(escape(line)) + "\n"; });
      // The blank line ends the block quote; without it, Markdown would read the note below as a
      // continuation of the quoted paragraph.
      out += "\n";
      if (!util::text::trim(n.note, util::text::Space::White).empty())
        out += line_start(escape(n.note)) + "\n\n";
      for (const auto& m : n.thread)
        out += std::string("*") + (m.author == Author::Reader ? "Follow-up" : "Reply") + ":* " +
               escape(m.text) + "\n\n";
    }
  }
  if (!keep.empty()) {
    out += "## Keep as is\n\n";
    for (const Annotation& n : keep)
      out += "- \"" + escape(short_quote(n.quote)) + "\" (" + location(n, context) + ")\n";
    out += "\n";
  }
  // The sections end in blank lines, so the report is trimmed back and closed with exactly one
  // newline.
  out.resize(util::text::trim_end(out, util::text::Space::White).size());
  out += "\n";
  return out;
}

}  // namespace quarnel::review::share
