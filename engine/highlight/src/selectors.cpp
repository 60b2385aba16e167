// Scope selectors: parsing and the rank of a match.

#include <algorithm>

#include "morvane/highlight/highlight.hpp"

namespace morvane::highlight {

namespace {

// Selector texts are short; a longer one is refused rather than parsed at length.
constexpr std::size_t kMaxSelectorText = 64 * 1024;

bool is_scope_char(char c) {
  return c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != ',' && c != '(' && c != ')' &&
         c != '|' && c != '&';
}

std::vector<std::string> words(std::string_view text) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && !is_scope_char(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && is_scope_char(text[i])) ++i;
    if (i > start) out.emplace_back(text.substr(start, i - start));
  }
  return out;
}

// "a.b" selects "a.b" and "a.b.c", not "a.bc".
bool selects(std::string_view prefix, std::string_view scope) {
  if (!scope.starts_with(prefix)) return false;
  return scope.size() == prefix.size() || scope[prefix.size()] == '.' || prefix.empty();
}

std::uint64_t parts(std::string_view scope) {
  return static_cast<std::uint64_t>(std::count(scope.begin(), scope.end(), '.')) + 1;
}

// The path's rank over the stack, matching its last scope as deep as it can and each
// earlier one as deep as it can above that.
std::optional<std::uint64_t> path_rank(const std::vector<std::string>& path,
                                       std::span<const std::string> stack) {
  if (path.empty()) return 0;
  std::uint64_t rank = 0;
  std::size_t end = stack.size();
  for (std::size_t k = path.size(); k-- > 0;) {
    std::size_t found = end;
    for (std::size_t i = end; i-- > 0;) {
      if (selects(path[k], stack[i])) {
        found = i;
        break;
      }
    }
    if (found == end) return std::nullopt;
    if (k + 1 == path.size()) {
      // Depth first, then how specific the innermost scope is; the outer scopes of
      // the path break what ties remain.
      rank += (static_cast<std::uint64_t>(std::min<std::size_t>(found, 0xFFFF)) + 1) << 40;
      rank += std::min<std::uint64_t>(parts(path[k]), 0xFF) << 32;
    } else {
      rank += std::min<std::uint64_t>(parts(path[k]) + found, 0xFF) << (8 * (k % 4));
    }
    end = found;
  }
  return rank;
}

}  // namespace

std::expected<ScopeSelectors, std::string> parse_selectors(std::string_view text) {
  if (text.size() > kMaxSelectorText) return std::unexpected("scope selector too long");
  ScopeSelectors out;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) comma = text.size();
    const std::string_view alt = text.substr(start, comma - start);
    ScopePath path;
    // Splits at " - " (and a leading "-"); a dash inside a scope name stays.
    std::size_t pos = 0;
    bool first = true;
    while (pos <= alt.size()) {
      std::size_t dash = std::string_view::npos;
      for (std::size_t i = pos; i < alt.size(); ++i) {
        if (alt[i] == '-' && (i == 0 || alt[i - 1] == ' ' || alt[i - 1] == '\t') &&
            (i + 1 == alt.size() || alt[i + 1] == ' ' || alt[i + 1] == '\t')) {
          dash = i;
          break;
        }
      }
      const std::size_t end = dash == std::string_view::npos ? alt.size() : dash;
      auto scopes = words(alt.substr(pos, end - pos));
      if (first)
        path.scopes = std::move(scopes);
      else if (!scopes.empty())
        path.excluded.push_back(std::move(scopes));
      first = false;
      if (dash == std::string_view::npos) break;
      pos = dash + 1;
    }
    if (!path.scopes.empty() || !path.excluded.empty()) out.alternatives.push_back(std::move(path));
    if (comma == text.size()) break;
    start = comma + 1;
  }
  // A selector of nothing selects everything.
  if (out.alternatives.empty()) out.alternatives.emplace_back();
  return out;
}

std::optional<std::uint64_t> match_rank(const ScopeSelectors& selectors,
                                        std::span<const std::string> stack) {
  std::optional<std::uint64_t> best;
  for (const ScopePath& path : selectors.alternatives) {
    auto rank = path_rank(path.scopes, stack);
    if (!rank) continue;
    const bool excluded =
        std::any_of(path.excluded.begin(), path.excluded.end(),
                    [&](const auto& ex) { return path_rank(ex, stack).has_value(); });
    if (excluded) continue;
    if (!best || *rank > *best) best = rank;
  }
  return best;
}

}  // namespace morvane::highlight
