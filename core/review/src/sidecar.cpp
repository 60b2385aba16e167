/*
 * Holds the text rules of a sidecar: which front-matter lines continue the entry above, where a
 * key ends, how a quoted scalar is decoded, and how free text is kept from opening an HTML
 * comment. The functions share no state. The writer passes stored entries through the splitting
 * and continuation checks before writing them back, and sends notes and replies through the prose
 * escaping.
 */
#include "quarnel/review/sidecar.hpp"

#include <algorithm>

#include "json_record.hpp"
#include "text.hpp"

namespace quarnel::review::sidecar {

bool is_continuation(std::string_view line) {
  if (!line.empty() && (line.front() == '\t' || line.front() == ' ')) return true;
  if (line == "-" || line.starts_with("- ")) return true;
  return util::text::trim(line, util::text::Space::White).empty();
}

// Both views point into `line`. The key is trimmed but keeps its quotes, and the value keeps its
// leading space: `"a:b": 1` gives `"a:b"` and ` 1`, because the search for the colon starts after
// the closing quote.
std::optional<std::pair<std::string_view, std::string_view>> split_front_matter_line(
    std::string_view line) {
  if (line.empty()) return std::nullopt;
  std::size_t from = 0;
  const char q = line.front();
  if (q == '"' || q == '\'') {
    std::size_t i = 1;
    bool closed = false;
    while (i < line.size()) {
      const char c = line[i];
      if (q == '\'') {
        if (c == '\'') {
          if (i + 1 < line.size() && line[i + 1] == '\'') {
            i += 2;
            continue;
          }
          closed = true;
          break;
        }
        ++i;
      } else {
        if (c == '\\') {
          // A backslash as the last byte takes `i` past the end; the loop then stops with the
          // quote unclosed and the line is refused.
          i += 2;
          continue;
        }
        if (c == '"') {
          closed = true;
          break;
        }
        ++i;
      }
    }
    if (!closed) return std::nullopt;
    from = i + 1;
  }
  const std::size_t colon = line.find(':', from);
  if (colon == std::string_view::npos) return std::nullopt;
  return std::pair{util::text::trim(line.substr(0, colon), util::text::Space::White),
                   line.substr(colon + 1)};
}

std::string scalar(std::string_view value) {
  // Text that is not a whole JSON string falls through to the stripping below, so `"abc` without
  // its closing quote still gives `abc`.
  if (!value.empty() && value.front() == '"') {
    const auto v = detail::Json::parse(value.begin(), value.end(), nullptr, false);
    if (!v.is_discarded() && v.is_string()) return v.get<std::string>();
  }
  while (!value.empty() && value.front() == '"') value.remove_prefix(1);
  while (!value.empty() && value.back() == '"') value.remove_suffix(1);
  return std::string(value);
}

bool has_known(const ExtraMembers& extra, std::span<const std::string_view> names) {
  return std::any_of(names.begin(), names.end(),
                     [&](std::string_view n) { return extra.contains(n); });
}

ExtraMembers without_known(const ExtraMembers& extra, std::span<const std::string_view> names) {
  ExtraMembers out = extra;
  for (const auto n : names)
    if (auto it = out.find(n); it != out.end()) out.erase(it);
  return out;
}

std::string json(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  detail::append_json_string(out, text);
  return out;
}

std::string prose(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (true) {
    const std::size_t lf = text.find('\n', pos);
    const std::string_view piece =
        text.substr(pos, lf == std::string_view::npos ? std::string_view::npos : lf - pos);
    // For a blank piece `lead` is the whole length, so nothing is left to match. Otherwise `  <!--
    // x` becomes `  &lt;!-- x`, while `a <!-- x` stays as it is.
    const std::string_view rest = util::text::trim(piece, util::text::Space::White);
    // Only leading white space matters here; trailing space cannot make "<!--" appear.
    const std::size_t lead =
        rest.empty() ? piece.size() : static_cast<std::size_t>(rest.data() - piece.data());
    if (piece.substr(lead).starts_with("<!--")) {
      out.append(piece.substr(0, lead));
      out += "&lt;!--";
      out.append(piece.substr(lead + 4));
    } else {
      out.append(piece);
    }
    if (lf == std::string_view::npos) break;
    out += '\n';
    pos = lf + 1;
  }
  return out;
}

}  // namespace quarnel::review::sidecar
