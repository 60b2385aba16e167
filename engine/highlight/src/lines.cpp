// Highlighting line by line with a compiled definition: at each place the earliest match
// of the current context wins (the first pattern among equals, an escape before all),
// and its push, set, pop or embed changes the stack the next line starts with.

#include <algorithm>
#include <cctype>

#include "morvane/utils/utf8.hpp"
#include "syntax_impl.hpp"

namespace morvane::highlight {

namespace {

constexpr std::size_t kMaxLine = 64 * 1024;
constexpr std::size_t kMaxStack = 1000;
constexpr std::size_t kSearchesPerByte = 256;

struct Frame {
  std::size_t context = 0;
  std::vector<std::string> captures;  // the texts of the groups of the match that pushed it
  const Pattern* embed = nullptr;     // set on the frame an embed pushed
  std::shared_ptr<Regex> escape;      // the embed's escape, its back references filled in
  std::map<std::size_t, std::shared_ptr<Regex>> pops;  // pops with back references, filled in
};

struct RegionFree {
  void operator()(OnigRegion* r) const { onig_region_free(r, 1); }
};

// A captured text as a literal inside an expression.
std::string escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x80 && !std::isalnum(u)) out += '\\';
    out += c;
  }
  return out;
}

std::string with_captures(std::string_view source, const std::vector<std::string>& captures) {
  std::string out;
  for (std::size_t i = 0; i < source.size(); ++i) {
    if (source[i] == '\\' && i + 1 < source.size()) {
      const char d = source[i + 1];
      if (d >= '1' && d <= '9') {
        const auto g = static_cast<std::size_t>(d - '0');
        if (g < captures.size()) out += escaped(captures[g]);
        ++i;
        continue;
      }
      out += source[i];
      out += source[++i];
      continue;
    }
    out += source[i];
  }
  return out;
}

// A scope name with the texts of the match's groups put in: `$1`, and `${1:/downcase}`
// or `${1:/upcase}`, as TextMate grammars name scopes after what they matched (leading
// dots of a text dropped, so that it cannot add an empty part). A group the match lacks
// leaves the reference as written.
std::string with_groups(std::string_view scope, const std::vector<std::string>& groups) {
  std::string out;
  for (std::size_t i = 0; i < scope.size(); ++i) {
    std::size_t g = 0;
    std::size_t next = i;
    int change = 0;  // 1 down, 2 up
    if (scope[i] == '$' && i + 1 < scope.size() && scope[i + 1] >= '0' && scope[i + 1] <= '9') {
      g = static_cast<std::size_t>(scope[i + 1] - '0');
      next = i + 1;
    } else if (scope.substr(i, 2) == "${" && i + 2 < scope.size() && scope[i + 2] >= '0' &&
               scope[i + 2] <= '9') {
      const std::string_view rest = scope.substr(i + 3);
      g = static_cast<std::size_t>(scope[i + 2] - '0');
      if (rest.starts_with("}")) {
        next = i + 3;
      } else if (rest.starts_with(":/downcase}")) {
        next = i + 3 + 10;
        change = 1;
      } else if (rest.starts_with(":/upcase}")) {
        next = i + 3 + 8;
        change = 2;
      }
    }
    if (next == i || g >= groups.size()) {
      out += scope[i];
      continue;
    }
    std::string_view text = groups[g];
    while (text.starts_with('.')) text.remove_prefix(1);
    for (char c : text) {
      const auto u = static_cast<unsigned char>(c);
      out += change == 1   ? static_cast<char>(std::tolower(u))
             : change == 2 ? static_cast<char>(std::toupper(u))
                           : c;
    }
    i = next;
  }
  return out;
}

// `scopes` appended to `out`, their group references filled in from `groups`.
void append_scopes(std::vector<std::string>& out, const std::vector<std::string>& scopes,
                   const std::vector<std::string>& groups) {
  for (const std::string& sc : scopes)
    out.push_back(sc.find('$') == std::string::npos ? sc : with_groups(sc, groups));
}

}  // namespace

// A pattern's last search in this line: with which expression (a pop's depends on its
// push), from where, and what it found. A later search from further on finds the same
// match while that lies ahead, whichever context asks.
struct Cached {
  std::size_t generation = 0;
  OnigRegex re = nullptr;
  std::size_t from = 0;
  std::optional<std::size_t> start;
  std::unique_ptr<OnigRegion, RegionFree> region;
};

struct LineHighlighter::State {
  std::shared_ptr<const Syntax> syntax;
  std::vector<OnigRegSet*> sets;  // borrowed from the syntax, by context, when asked for
  std::vector<bool> asked;
  std::vector<Cached> cache;
  std::size_t generation = 1;  // changes with the line
  std::vector<Frame> stack;
  std::size_t searches = 0;
  // Where `\G` may match: the end of the last push in this line, as TextMate has it.
  std::size_t anchor = std::string_view::npos;
  std::unique_ptr<OnigRegion, RegionFree> region{onig_region_new()};
  std::unique_ptr<OnigRegion, RegionFree> best{onig_region_new()};

  State() = default;
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State() {
    for (std::size_t i = 0; i < sets.size(); ++i)
      if (sets[i] != nullptr) syntax->sets->give_back(i, sets[i]);
  }

  const Context& ctx(const Frame& f) const { return syntax->contexts[f.context]; }

  OnigRegSet* set_of(std::size_t context) {
    if (asked.empty()) {
      asked.resize(syntax->contexts.size());
      sets.resize(syntax->contexts.size());
    }
    if (!asked[context]) {
      asked[context] = true;
      sets[context] = syntax->sets->borrow(*syntax, context);
    }
    return sets[context];
  }

  // The scopes of text inside the frames [0, n), and `content` whether the top frame's
  // content scope applies too.
  std::vector<std::string> scopes(std::size_t n, bool content = true) const {
    std::vector<std::string> out;
    if (!syntax->scope.empty()) out.push_back(syntax->scope);
    for (std::size_t i = 0; i < n; ++i) {
      const Frame& f = stack[i];
      if (f.embed != nullptr)
        out.insert(out.end(), f.embed->embed_scope.begin(), f.embed->embed_scope.end());
      const Context& c = ctx(f);
      append_scopes(out, c.meta_scope, f.captures);
      if (content || i + 1 < n) append_scopes(out, c.meta_content_scope, f.captures);
    }
    return out;
  }

  // Searches `re` in the line from `pos`; the start of the match, or nothing.
  std::optional<std::size_t> search(OnigRegex re, std::string_view line, std::size_t pos) {
    ++searches;
    const auto* s = reinterpret_cast<const OnigUChar*>(line.data());
    const int r = onig_search(re, s, s + line.size(), s + pos, s + line.size(), region.get(),
                              pos == anchor ? ONIG_OPTION_NONE : ONIG_OPTION_NOT_BEGIN_POSITION);
    if (r < 0) return std::nullopt;  // no match, or a retry limit reached
    return static_cast<std::size_t>(r);
  }

  std::vector<std::string> group_texts(std::string_view line, const OnigRegion* r) const {
    std::vector<std::string> out;
    for (int g = 0; g < std::min(r->num_regs, 10); ++g)
      out.emplace_back(r->beg[g] < 0 ? std::string_view()
                                     : line.substr(r->beg[g], r->end[g] - r->beg[g]));
    return out;
  }

  void emit(std::vector<Token>& out, std::size_t start, std::size_t end,
            std::vector<std::string> scopes) const {
    if (end > start) out.push_back(Token{start, end, std::move(scopes)});
  }

  // The match [start, end) with `base` and the scopes of its capture groups.
  void emit_match(std::vector<Token>& out, const OnigRegion* r,
                  const std::vector<std::string>& base,
                  const std::map<int, std::vector<std::string>>& caps,
                  const std::vector<std::string>& groups) const {
    const auto start = static_cast<std::size_t>(r->beg[0]);
    const auto end = static_cast<std::size_t>(r->end[0]);
    std::vector<std::size_t> cuts{start, end};
    for (const auto& [g, s] : caps)
      if (g < r->num_regs && r->beg[g] >= 0) {
        cuts.push_back(std::clamp<std::size_t>(r->beg[g], start, end));
        cuts.push_back(std::clamp<std::size_t>(r->end[g], start, end));
      }
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
      std::vector<std::string> scopes = base;
      for (const auto& [g, s] : caps)
        if (g < r->num_regs && r->beg[g] >= 0 && static_cast<std::size_t>(r->beg[g]) <= cuts[i] &&
            static_cast<std::size_t>(r->end[g]) >= cuts[i + 1])
          append_scopes(scopes, s, groups);
      emit(out, cuts[i], cuts[i + 1], std::move(scopes));
    }
  }

  void push(std::size_t context, std::vector<std::string> captures, const Pattern* embed) {
    if (stack.size() >= kMaxStack) return;
    Frame f;
    f.context = context;
    f.captures = std::move(captures);
    if (embed != nullptr) {
      f.embed = embed;
      if (embed->escape == nullptr) {
        auto re = compile_regex(with_captures(embed->escape_source, f.captures));
        if (re) f.escape = std::shared_ptr<Regex>(std::move(*re));
      }
    }
    stack.push_back(std::move(f));
  }

  OnigRegex escape_of(const Frame& f) const {
    if (f.embed == nullptr) return nullptr;
    if (f.embed->escape != nullptr) return f.embed->escape->re;
    return f.escape ? f.escape->re : nullptr;
  }

  OnigRegex regex_of(std::size_t index) {
    const Pattern& p = syntax->patterns[index];
    if (p.regex != nullptr) return p.regex->re;
    Frame& top = stack.back();
    auto it = top.pops.find(index);
    if (it == top.pops.end()) {
      auto re = compile_regex(with_captures(p.source, top.captures));
      it = top.pops.emplace(index, re ? std::shared_ptr<Regex>(std::move(*re)) : nullptr).first;
    }
    return it->second ? it->second->re : nullptr;
  }
};

LineHighlighter::LineHighlighter(std::shared_ptr<const Syntax> syntax) : state_(new State) {
  state_->syntax = std::move(syntax);
  state_->cache.resize(state_->syntax->slots);
  state_->stack.push_back(Frame{state_->syntax->main, {}, nullptr, nullptr, {}});
}

LineHighlighter::~LineHighlighter() = default;

std::size_t LineHighlighter::searches() const { return state_->searches; }

std::vector<Token> LineHighlighter::line(std::string_view line) {
  State& s = *state_;
  std::vector<Token> out;
  if (line.size() > kMaxLine) {
    s.emit(out, 0, line.size(), s.scopes(s.stack.size()));
    return out;
  }
  // Both formats match a line with its line feed, which no token keeps.
  std::string with_feed;
  with_feed.reserve(line.size() + 1);
  with_feed.append(line);
  with_feed += '\n';
  const std::string_view text = with_feed;
  // Oniguruma steps through a set by the lengths its lead bytes give, and would step over
  // what a search by itself finds after a stray lead byte: such a line is searched pattern by
  // pattern.
  const bool valid = utils::valid_utf8(line);
  s.anchor = std::string_view::npos;
  ++s.generation;
  const std::size_t budget = s.searches + kSearchesPerByte * (text.size() + 1);
  std::size_t pos = 0;
  std::size_t empty_pushes = 0;  // empty matches that grew the stack at `pos`
  const std::size_t first = s.searches;
  std::size_t steps = 0;
  while (pos <= text.size()) {
    if (s.stack.empty()) s.push(s.syntax->main, {}, nullptr);
    // Reused searches cost nothing, so the steps are bounded too: a pop and a push that
    // both match empty could otherwise take turns for ever.
    if (s.searches > budget || ++steps > budget - first) break;
    // The escape of the nearest embed beneath wins over every pattern at its place.
    std::optional<std::size_t> best_start;
    std::optional<std::size_t> best_pattern;
    std::optional<std::size_t> escape_frame;
    for (std::size_t i = s.stack.size(); i-- > 0;) {
      if (OnigRegex esc = s.escape_of(s.stack[i])) {
        if (auto at = s.search(esc, text, pos)) {
          best_start = at;
          escape_frame = i;
          onig_region_copy(s.best.get(), s.region.get());
        }
        break;
      }
    }
    const Context& cx = s.ctx(s.stack.back());
    std::size_t best_rank = 0;  // the winner's place in the context's patterns, plus one
    const auto take = [&](std::size_t k, std::size_t at, OnigRegion* region) {
      best_start = at;
      best_rank = k + 1;
      best_pattern = cx.patterns[k];
      escape_frame.reset();
      onig_region_copy(s.best.get(), region);
    };
    // A pattern searched by itself, where it matches next kept for later places.
    const auto consider = [&](std::size_t k) {
      const std::size_t index = cx.patterns[k];
      Cached& c = s.cache[s.syntax->patterns[index].slot];
      OnigRegex re = s.regex_of(index);
      if (re == nullptr) return;
      std::optional<std::size_t> at;
      // Where a search starts changes a match only through `\G`: another pattern's
      // earlier search still holds after a push.
      const Pattern& pat = s.syntax->patterns[index];
      const bool reuse = c.generation == s.generation && c.re == re && c.from <= pos &&
                         (!pat.anchored || (pos != s.anchor && c.from != s.anchor)) &&
                         (!c.start || *c.start >= pos);
      if (reuse) {
        at = c.start;
      } else {
        at = s.search(re, text, pos);
        if (!c.region) c.region.reset(onig_region_new());
        c.generation = s.generation;
        c.re = re;
        c.from = pos;
        c.start = at;
        if (at) onig_region_copy(c.region.get(), s.region.get());
      }
      // At the same place the pattern first in the list wins, and an escape before all.
      if (!at || (best_start && (*at > *best_start || (*at == *best_start && best_rank <= k + 1))))
        return;
      take(k, *at, c.region.get());
    };
    bool by_set = false;
    if (!(best_start && *best_start == pos) && valid && cx.by_set) {
      if (OnigRegSet* set = s.set_of(s.stack.back().context)) {
        const auto* str = reinterpret_cast<const OnigUChar*>(text.data());
        int at = 0;
        const int i = onig_regset_search(
            set, str, str + text.size(), str + pos, str + text.size(), ONIG_REGSET_POSITION_LEAD,
            pos == s.anchor ? ONIG_OPTION_NONE : ONIG_OPTION_NOT_BEGIN_POSITION, &at);
        // A retry limit in one expression fails the whole set: then each is searched alone,
        // so that only that one finds nothing.
        by_set = i >= 0 || i == ONIG_MISMATCH;
        if (by_set) {
          // The work of one search of every pattern at each place tried.
          s.searches += (i >= 0 ? static_cast<std::size_t>(at) : text.size()) - pos + 1;
          if (i >= 0 && (!best_start || static_cast<std::size_t>(at) < *best_start))
            take(cx.in_set[static_cast<std::size_t>(i)], static_cast<std::size_t>(at),
                 onig_regset_get_region(set, i));
        }
      }
    }
    if (by_set) {
      for (const std::size_t k : cx.alone) consider(k);
    } else {
      for (std::size_t k = 0; k < cx.patterns.size(); ++k) {
        if (best_start && *best_start == pos) break;
        consider(k);
        if (s.searches > budget) break;
      }
    }
    if (!best_start) break;
    const OnigRegion* r = s.best.get();
    const auto start = static_cast<std::size_t>(r->beg[0]);
    const auto end = static_cast<std::size_t>(r->end[0]);
    s.emit(out, pos, start, s.scopes(s.stack.size()));
    if (escape_frame) {
      const Pattern* embed = s.stack[*escape_frame].embed;
      s.stack.resize(*escape_frame);
      s.emit_match(out, r, s.scopes(s.stack.size()), embed->escape_captures,
                   s.group_texts(text, r));
    } else {
      const Pattern& p = s.syntax->patterns[*best_pattern];
      const bool grows = p.op == Op::Push || p.op == Op::Set || p.op == Op::Embed;
      if (end == start && (p.op == Op::None || (grows && empty_pushes > 0))) {
        // An empty match that changes nothing, or a second empty push here, would loop:
        // the next character is taken as text instead.
        if (pos >= text.size()) break;
        const std::size_t step = utils::decode_utf8(text, pos).length;
        s.emit(out, pos, pos + step, s.scopes(s.stack.size()));
        pos += step;
        empty_pushes = 0;
        continue;
      }
      const std::vector<std::string> groups = s.group_texts(text, r);
      switch (p.op) {
        case Op::None:
          s.emit_match(
              out, r,
              [&] {
                auto b = s.scopes(s.stack.size());
                append_scopes(b, p.scope, groups);
                return b;
              }(),
              p.captures, groups);
          break;
        case Op::Push:
        case Op::Set:
        case Op::Embed: {
          const std::size_t keep = p.op == Op::Set ? s.stack.size() - 1 : s.stack.size();
          std::vector<std::string> base = s.scopes(keep);
          if (p.op != Op::Embed)
            for (std::size_t c : p.contexts)
              append_scopes(base, s.syntax->contexts[c].meta_scope, groups);
          append_scopes(base, p.scope, groups);
          s.emit_match(out, r, base, p.captures, groups);
          s.stack.resize(keep);
          for (std::size_t c : p.contexts) s.push(c, groups, p.op == Op::Embed ? &p : nullptr);
          s.anchor = end;
          break;
        }
        case Op::Pop: {
          std::vector<std::string> base = s.scopes(s.stack.size(), false);
          append_scopes(base, p.scope, groups);
          s.emit_match(out, r, base, p.captures, groups);
          s.stack.resize(s.stack.size() - std::min(p.pop, s.stack.size()));
          break;
        }
      }
      if (end == start && grows) ++empty_pushes;
    }
    if (end > pos) {
      pos = end;
      empty_pushes = 0;
    } else if (pos >= text.size() && escape_frame) {
      break;
    }
  }
  // What no pattern took, or what the budget left: text of the current scopes.
  if (pos < text.size()) s.emit(out, pos, text.size(), s.scopes(s.stack.size()));
  // The line feed's share of the tokens goes.
  while (!out.empty() && out.back().start >= line.size()) out.pop_back();
  if (!out.empty()) out.back().end = std::min(out.back().end, line.size());
  return out;
}

}  // namespace morvane::highlight
