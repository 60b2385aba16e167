/*
 * Splits a BibTeX name list into names and each name into given name, particle, family name and
 * suffix. `parse_names` cuts the list at each top-level "and" and passes the pieces to `one_name`,
 * which chooses the form by the number of top-level commas or by `key=value` parts. The pieces
 * remain raw LaTeX until they are stored, because braces and commands decide where to split and
 * which words count as lower case. Conversion to plain text is therefore the last step for each
 * field.
 */
#include "names.hpp"

#include <cctype>
#include <string>

#include "latex.hpp"

namespace morvane::csl::biblatex {

namespace {

// A tie separates words just as a space does, so `Donald~Knuth` is two words.
bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '~'; }

// Splits at top-level characters for which `at` holds; parts keep their text.
template <typename F>
std::vector<std::string_view> split_top(std::string_view s, F at) {
  // Returns at least one part, even for empty input, so callers may read `parts[0]`. Braces hide
  // separators: `{A, B}, C` splits at commas into `{A, B}` and ` C`.
  std::vector<std::string_view> out;
  std::size_t depth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    // Escaped braces are text and must not change the depth.
    if (c == '\\' && i + 1 < s.size() && (s[i + 1] == '{' || s[i + 1] == '}')) {
      ++i;
    } else if (c == '{') {
      ++depth;
    } else if (c == '}') {
      // A stray closing brace is ignored, since the unsigned depth would wrap around below zero.
      if (depth > 0) --depth;
    } else if (depth == 0 && at(c)) {
      out.push_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  out.push_back(s.substr(start));
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

std::vector<std::string_view> words(std::string_view s) {
  std::vector<std::string_view> out;
  for (std::string_view w : split_top(s, blank))
    if (!w.empty()) out.push_back(w);
  return out;
}

// Whether a word starts in lower case: its first letter at the top level, or the letter
// of a special character `{\"u}`; a group without a command has no case.
bool lower_word(std::string_view w) {
  for (std::size_t i = 0; i < w.size(); ++i) {
    const auto c = static_cast<unsigned char>(w[i]);
    if (std::isalpha(c)) return std::islower(c) != 0;
    if (c == '{') {
      if (i + 1 < w.size() && w[i + 1] == '\\') {
        std::size_t j = i + 2;
        // Takes `{\v{c}}` past the accent name to the `c`, whereas in `{\O}` the command is the
        // letter itself and its own case counts.
        if (j < w.size() && std::isalpha(static_cast<unsigned char>(w[j]))) {
          // `{\o}` or `{\v{c}}`: a one-letter accent command takes the letter after it.
          std::size_t k = j;
          while (k < w.size() && std::isalpha(static_cast<unsigned char>(w[k]))) ++k;
          const std::string_view name = w.substr(j, k - j);
          if (name.size() == 1 &&
              std::string_view("uvHcdbrkt").find(name[0]) != std::string_view::npos)
            j = k;
          else
            return std::islower(static_cast<unsigned char>(w[j])) != 0;
        }
        for (; j < w.size(); ++j)
          if (std::isalpha(static_cast<unsigned char>(w[j])))
            return std::islower(static_cast<unsigned char>(w[j])) != 0;
        return false;
      }
      return false;
    }
    if (c == '\\') {  // `\'e`: the letter after the accent
      std::size_t j = i + 1;
      if (j < w.size() && !std::isalpha(static_cast<unsigned char>(w[j]))) ++j;
      for (; j < w.size(); ++j)
        if (std::isalpha(static_cast<unsigned char>(w[j])))
          return std::islower(static_cast<unsigned char>(w[j])) != 0;
      return false;
    }
  }
  return false;
}

// Joins the words from `a` up to but not including `b`, with single spaces whatever blanks stood
// between them; an empty range gives an empty string.
std::string join(const std::vector<std::string_view>& w, std::size_t a, std::size_t b) {
  std::string out;
  for (std::size_t i = a; i < b; ++i) {
    if (!out.empty()) out += ' ';
    out.append(w[i]);
  }
  return latex_to_plain(out);
}

// "von Last" words into the particle and the family name.
void von_last(const std::vector<std::string_view>& w, Name& n) {
  // The particle runs through the last lower-case word, but never takes the final word, so the
  // family name is not left empty: "de la Cruz" gives "de la" and "Cruz". If the first word is
  // capitalised there is no particle, and "Garcia de la Cruz" is all family name.
  std::size_t j = 0;
  if (!w.empty() && lower_word(w[0])) {
    for (std::size_t i = 0; i + 1 < w.size(); ++i)
      if (lower_word(w[i])) j = i + 1;
  }
  n.non_dropping_particle = join(w, 0, j);
  n.family = join(w, j, w.size());
}

bool extended(const std::vector<std::string_view>& parts) {
  for (std::string_view p : parts) {
    p = trim(p);
    for (std::string_view key : {"family=", "given=", "prefix=", "suffix="})
      if (p.starts_with(key)) return true;
  }
  return false;
}

std::string unbrace(std::string_view v) {
  v = trim(v);
  // The outer braces only shield commas and blanks in the value, so they are taken off before
  // conversion.
  if (v.size() >= 2 && v.front() == '{' && v.back() == '}') v = v.substr(1, v.size() - 2);
  return latex_to_plain(v);
}

Name one_name(std::string_view text) {
  Name n;
  text = trim(text);
  if (text == "others") {
    n.literal = "others";
    return n;
  }
  const auto parts = split_top(text, [](char c) { return c == ','; });
  if (extended(parts)) {
    for (std::string_view p : parts) {
      p = trim(p);
      const std::size_t eq = p.find('=');
      // Parts without an equals sign are skipped, and so are keys other than the four below.
      if (eq == std::string_view::npos) continue;
      const std::string_view key = trim(p.substr(0, eq));
      const std::string value = unbrace(p.substr(eq + 1));
      if (key == "family") n.family = value;
      if (key == "given") n.given = value;
      if (key == "prefix") n.non_dropping_particle = value;
      if (key == "suffix") n.suffix = value;
    }
    return n;
  }
  const auto w0 = words(parts[0]);
  if (parts.size() == 1) {
    if (w0.size() == 1 && w0[0].size() >= 2 && w0[0].front() == '{' && w0[0].back() == '}' &&
        split_top(w0[0].substr(1, w0[0].size() - 2), [](char) { return false; }).size() == 1) {
      // One braced group: a name taken as it stands ("{World Health Organization}").
      n.literal = latex_to_plain(w0[0].substr(1, w0[0].size() - 2));
      return n;
    }
    if (w0.empty()) return n;
    std::size_t i = 0;
    while (i + 1 < w0.size() && !lower_word(w0[i])) ++i;
    // No lower-case word before the last one: "Donald Ervin Knuth" has the family name "Knuth" and
    // the rest as given name. A single word is the family name, whatever its case.
    if (i + 1 >= w0.size()) {
      n.given = join(w0, 0, w0.size() - 1);
      n.family = join(w0, w0.size() - 1, w0.size());
      return n;
    }
    // The particle spans the first to the last lower-case word before the final one: in "Jean de
    // la Fontaine", `i` is 1 and `j` becomes 2, giving "Jean", "de la" and "Fontaine".
    std::size_t j = i;
    for (std::size_t k = i; k + 1 < w0.size(); ++k)
      if (lower_word(w0[k])) j = k;
    n.given = join(w0, 0, i);
    n.non_dropping_particle = join(w0, i, j + 1);
    n.family = join(w0, j + 1, w0.size());
    return n;
  }
  von_last(w0, n);
  if (parts.size() == 2) {
    n.given = join(words(parts[1]), 0, words(parts[1]).size());
  } else {
    // With three parts the middle one is the suffix, as in "King, Jr., Martin". Commas beyond that
    // stay in the given name.
    const auto jr = words(parts[1]);
    n.suffix = join(jr, 0, jr.size());
    std::string rest;
    for (std::size_t i = 2; i < parts.size(); ++i) {
      if (!rest.empty()) rest += ", ";
      rest.append(trim(parts[i]));
    }
    n.given = latex_to_plain(rest);
  }
  return n;
}

}  // namespace

std::vector<Name> parse_names(std::string_view list) {
  std::vector<Name> out;
  // Names are separated by a top-level "and" between blanks.
  std::size_t depth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const char c = list[i];
    if (c == '{') {
      ++depth;
    } else if (c == '}') {
      if (depth > 0) --depth;
    } else if (depth == 0 && blank(c) && i + 4 < list.size() &&
               (list[i + 1] == 'a' || list[i + 1] == 'A') &&
               (list[i + 2] == 'n' || list[i + 2] == 'N') &&
               (list[i + 3] == 'd' || list[i + 3] == 'D') && blank(list[i + 4])) {
      const std::string_view one = trim(list.substr(start, i - start));
      // Empty pieces between two separators yield no name.
      if (!one.empty()) out.push_back(one_name(one));
      start = i + 4;
      // With the loop's own increment, the scan resumes at the blank after "and", which may also
      // open the next separator.
      i += 3;
    }
  }
  const std::string_view last = trim(list.substr(start));
  if (!last.empty()) out.push_back(one_name(last));
  return out;
}

}  // namespace morvane::csl::biblatex
