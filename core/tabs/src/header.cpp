/*
 * Reads a line, already stripped of its ending, as a tab header, or tells whether a line that
 * fails that test still resembles one. The line pass asks the strict question first and records a
 * near miss only after it fails, so the looser test may accept real headers as well.
 */
#include "quarnel/tabs/tabs.hpp"

#include "internal.hpp"

namespace quarnel::tabs {

namespace {

bool modifier(char c) { return c == '+' || c == '!'; }

bool space_or_tab(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::optional<Header> header(std::string_view line) {
  if (!line.starts_with("===")) return std::nullopt;
  std::size_t p = 3;
  while (p < line.size() && modifier(line[p])) ++p;
  // "+", "!", "+!", "!+" or nothing: a modifier given twice is no header, and a fourth
  // equals sign is no modifier.
  std::string_view run = line.substr(3, p - 3);
  if (run.size() > 2 || (run.size() == 2 && run[0] == run[1])) return std::nullopt;
  std::size_t q = p;
  while (q < line.size() && line[q] == ' ') ++q;
  if (q == p || q >= line.size() || line[q] != '"') return std::nullopt;
  std::size_t end = line.size();
  while (end > q && line[end - 1] == ' ') --end;
  // A lone quote mark would serve as both ends of the title, so it is refused; `=== ""` has two
  // and passes with an empty title.
  if (end - 1 == q || line[end - 1] != '"') return std::nullopt;
  Header h;
  h.title = line.substr(q + 1, end - 1 - (q + 1));
  h.selected = run.find('+') != std::string_view::npos;
  h.new_group = run.find('!') != std::string_view::npos;
  h.title_offset = q + 1;
  return h;
}

bool looks_like_header(std::string_view body) {
  // `===` and `====` can underline a Markdown heading, so neither counts as a near miss.
  if (body.size() < 4 || !body.starts_with("===") || body[3] == '=') return false;
  std::size_t p = 3;
  while (p < body.size() && modifier(body[p])) ++p;
  const bool run = p > 3;
  if (p == body.size()) return run;
  const char c = body[p];
  if (c == '"' || c == '\'') return true;
  if (!space_or_tab(c)) return false;
  if (run) return true;
  for (std::size_t k = p + 1; k < body.size(); ++k)
    if (!blank_char(body[k])) return true;
  return false;
}

}  // namespace quarnel::tabs
