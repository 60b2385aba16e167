/*
 * Picks a few fields out of a commit's raw text in one pass. parse_commit splits the header into
 * lines, hands each value it wants to a small decoder, and at the first empty line gives the rest
 * to subject_of. A decoder that fails returns nothing, which leaves that field unset and lets the
 * pass go on.
 */
#include "commit_header.hpp"

#include <limits>

namespace quarnel::history {
namespace {

// A fixed set that does not depend on the locale; unlike std::isspace it also takes negative
// chars.
bool is_git_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::array<std::uint8_t, 20>> parse_hex_id(std::string_view text) {
  if (text.size() != 40) return std::nullopt;
  std::array<std::uint8_t, 20> id{};
  for (std::size_t i = 0; i < 20; ++i) {
    const int hi = hex_value(text[2 * i]);
    const int lo = hex_value(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // "a3" gives 10 * 16 + 3 = 163.
    id[i] = static_cast<std::uint8_t>(hi * 16 + lo);
  }
  return id;
}

}  // namespace

std::optional<std::string> signature_name(std::string_view sig) {
  const auto lt = sig.find('<');
  if (lt == std::string_view::npos) return std::nullopt;
  // Stepping back over the space before "<" may reach 0: the name is then empty, but still
  // present.
  std::size_t end = lt;
  while (end > 0 && is_git_space(sig[end - 1])) --end;
  return std::string(sig.substr(0, end));
}

std::optional<std::int64_t> signature_time(std::string_view sig) {
  // The last ">" is used, so one inside the name or mail does not mislead the search.
  const auto gt = sig.rfind('>');
  if (gt == std::string_view::npos) return std::nullopt;
  std::size_t i = gt + 1;
  while (i < sig.size() && sig[i] == ' ') ++i;
  bool negative = false;
  if (i < sig.size() && sig[i] == '-') {
    negative = true;
    ++i;
  }
  const std::size_t start = i;
  std::int64_t value = 0;
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  for (; i < sig.size() && sig[i] >= '0' && sig[i] <= '9'; ++i) {
    const int digit = sig[i] - '0';
    // Tested before multiplying, as signed overflow is undefined. After 922337203685477580 a 7
    // still fits, giving exactly kMax, and an 8 is refused.
    if (value > (kMax - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  // Refuses a missing number and one that runs into other text, such as "17x".
  if (i == start || (i < sig.size() && sig[i] != ' ')) return std::nullopt;
  return negative ? -value : value;
}

std::string subject_of(std::string_view message) {
  std::string out;
  std::size_t pos = 0;
  bool in_paragraph = false;
  while (pos < message.size()) {
    auto nl = message.find('\n', pos);
    if (nl == std::string_view::npos) nl = message.size();
    std::string_view line = message.substr(pos, nl - pos);
    // May end up one past the size on a last line without a newline; the loop condition stops
    // before it is used.
    pos = nl + 1;
    while (!line.empty() && is_git_space(line.back())) line.remove_suffix(1);
    // Trimmed first, so a line of only white space also ends the paragraph: "\nFix\nit \n \nMore"
    // gives "Fix it".
    if (line.empty()) {
      if (in_paragraph) break;
      continue;  // leading blank lines
    }
    if (in_paragraph) out += ' ';
    out.append(line);
    in_paragraph = true;
  }
  return out;
}

CommitHeader parse_commit(std::string_view raw) {
  CommitHeader h;
  bool parent_seen = false;
  std::size_t pos = 0;
  while (pos < raw.size()) {
    auto nl = raw.find('\n', pos);
    if (nl == std::string_view::npos) return h;  // no message: the fields end here
    const std::string_view line = raw.substr(pos, nl - pos);
    pos = nl + 1;
    if (line.empty()) {
      h.subject = subject_of(raw.substr(pos));
      return h;
    }
    if (line.front() == ' ') continue;  // continuation of a multi-line field (gpgsig)
    const auto sp = line.find(' ');
    // Without a space sp is npos, and the whole line becomes the key with an empty value.
    const std::string_view key = line.substr(0, sp);
    const std::string_view value =
        sp == std::string_view::npos ? std::string_view{} : line.substr(sp + 1);
    if (key == "tree") {
      // A tree line that fails to decode leaves the field open for a later one, unlike the parent
      // below.
      if (!h.tree) h.tree = parse_hex_id(value);
    } else if (key == "parent") {
      // Only the first parent line counts; one that does not decode means no parent.
      if (!parent_seen) h.first_parent = parse_hex_id(value);
      parent_seen = true;
    } else if (key == "author") {
      if (!h.author_name) h.author_name = signature_name(value);
    } else if (key == "committer") {
      if (!h.committer_time) h.committer_time = signature_time(value);
    }
  }
  return h;
}

}  // namespace quarnel::history
