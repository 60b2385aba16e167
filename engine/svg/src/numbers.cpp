/*
 * Reads numbers, lengths and lists of them from attribute text. The readers take the view by
 * reference and move it past what they used, so calls can be chained over one string; the parse
 * functions take a copy and handle a whole attribute. Everything rests on read_number, which does
 * not skip blanks itself, so callers do that first.
 */
#include <charconv>
#include <cmath>

#include "values.hpp"

namespace morvane::svg::detail {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

}  // namespace

void skip_ws(std::string_view& s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
}

// Takes one comma at most, so in "1,,2" the second comma stays and ends a list after the 1.
void skip_ws_comma(std::string_view& s) {
  skip_ws(s);
  if (!s.empty() && s.front() == ',') s.remove_prefix(1);
  skip_ws(s);
}

std::string_view trim(std::string_view s) {
  skip_ws(s);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

// On failure `s` is left untouched. The longest number is taken and the rest stays: "1.5.5" gives
// 1.5 and leaves ".5", and "10-5" gives 10 and leaves "-5".
std::optional<double> read_number(std::string_view& s) {
  std::size_t i = 0;
  const std::size_t n = s.size();
  if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
  const std::size_t digits_start = i;
  while (i < n && is_digit(s[i])) ++i;
  bool any = i > digits_start;
  if (i < n && s[i] == '.') {
    const std::size_t frac = ++i;
    while (i < n && is_digit(s[i])) ++i;
    any = any || i > frac;
  }
  if (!any) return std::nullopt;
  // An exponent only when digits follow: "1em" is one em, not a broken exponent.
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < n && (s[j] == '+' || s[j] == '-')) ++j;
    if (j < n && is_digit(s[j])) {
      while (j < n && is_digit(s[j])) ++j;
      i = j;
    }
  }
  std::string_view text = s.substr(0, i);
  // std::from_chars accepts a leading minus but not a plus.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double v = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (r.ec == std::errc::result_out_of_range) {
    // Tiny magnitudes read as zero; huge ones are infinite and so invalid.
    bool big = false;
    for (std::size_t k = 0; k < text.size(); ++k)
      if (text[k] == 'e' || text[k] == 'E') big = k + 1 < text.size() && text[k + 1] != '-';
    if (big || text.find_first_of("eE") == std::string_view::npos) return std::nullopt;
    v = 0;
  } else if (r.ec != std::errc()) {
    return std::nullopt;
  }
  if (!std::isfinite(v)) return std::nullopt;
  s.remove_prefix(i);
  return v;
}

std::optional<Length> read_length(std::string_view& s) {
  // Work goes on in a copy, so `s` moves only once a number has been read.
  std::string_view t = s;
  auto v = read_number(t);
  if (!v) return std::nullopt;
  Length l{*v, LengthUnit::None};
  struct U {
    std::string_view name;
    LengthUnit unit;
  };
  static constexpr U units[] = {
      {"px", LengthUnit::Px}, {"pt", LengthUnit::Pt}, {"pc", LengthUnit::Pc},
      {"mm", LengthUnit::Mm}, {"cm", LengthUnit::Cm}, {"in", LengthUnit::In},
      {"em", LengthUnit::Em}, {"ex", LengthUnit::Ex}, {"%", LengthUnit::Percent}};
  // No name here begins another, so their order does not matter. An unknown suffix is left in the
  // text with the unit None.
  for (const auto& u : units) {
    if (t.starts_with(u.name)) {
      l.unit = u.unit;
      t.remove_prefix(u.name.size());
      break;
    }
  }
  s = t;
  return l;
}

std::optional<Length> parse_length(std::string_view s) {
  s = trim(s);
  auto l = read_length(s);
  // Leftover text makes the whole value invalid, so "5foo" is refused here, while
  // parse_length_list keeps the 5 and stops at "foo".
  if (!l || !s.empty()) return std::nullopt;
  return l;
}

std::vector<Length> parse_length_list(std::string_view s) {
  std::vector<Length> out;
  skip_ws(s);
  while (!s.empty()) {
    auto l = read_length(s);
    if (!l) break;
    out.push_back(*l);
    skip_ws_comma(s);
  }
  return out;
}

std::vector<double> parse_number_list(std::string_view s) {
  std::vector<double> out;
  skip_ws(s);
  while (!s.empty()) {
    auto v = read_number(s);
    if (!v) break;
    out.push_back(*v);
    skip_ws_comma(s);
  }
  return out;
}

}  // namespace morvane::svg::detail
