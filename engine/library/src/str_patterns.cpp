// The ten methods of strings that search by a pattern: a plain string, found literally,
// or a regex. Offsets are UTF-8 byte offsets; successive occurrences never overlap.

#include <unicode/uchar.h>

#include "collection_types.hpp"
#include "method_support.hpp"
#include "morvane/library/foundations/call.hpp"
#include "morvane/library/foundations/str.hpp"
#include "morvane/library/regex/patterns.hpp"

namespace morvane::library {
namespace {

using namespace methods;
using K = Value::Kind;

// Stands first in each parameter list below, since all these methods work on a string.
constexpr ParamInfo kSelf = MORVANE_SELF(Str);
#define P(name, docs, input, def, pos, named, req) \
  ParamInfo { name, docs, input, def, pos, named, false, req }
// Pastes `id_params` and `id_call` together, so both names must exist before each use.
#define RECORD(id, name, title, docs, ret)                                                         \
  const NativeFuncData id##_rec{name, title,    docs, {}, std::span<const ParamInfo>(id##_params), \
                                ret,  id##_call};

// The records store the addresses of these functions and not finished descriptions, so each
// description is built when it is asked for.
CastInfo pattern_info() { return Cast<StrPattern>::info(); }
CastInfo pattern_or_none_info() { return Cast<std::optional<StrPattern>>::info(); }
CastInfo replacement_info() { return Cast<Replacement>::info(); }
CastInfo alignment_info() { return Cast<StrSide>::info(); }
CastInfo str_or_none_info() { return CastInfo::of(K::Str) + CastInfo::of(K::None); }
CastInfo int_or_none_info() { return CastInfo::of(K::Int) + CastInfo::of(K::None); }
CastInfo dict_or_none_info() { return CastInfo::of(K::Dict) + CastInfo::of(K::None); }
// Only describes the default of `repeat`. `trim_call` applies the same value itself, and the two
// must agree.
std::optional<Value> default_true() { return Value(true); }

Value str_value(std::string_view s) { return Value(Str{SharedString(s)}); }
Value array_value(std::vector<Value> items) {
  return Value(Array{utils::CowVec<Value>(std::move(items))});
}

// Reads the length from the lead byte alone: 0x41 gives 1, 0xC3 gives 2, 0xE2 gives 3 and 0xF0
// gives 4. `at` must be inside the text and at the start of a character, because a continuation
// byte would be taken for a length of 2.
std::size_t char_len(std::string_view text, std::size_t at) {
  const auto b = static_cast<unsigned char>(text[at]);
  return b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
}

// Points at the whole call, since the bounds are hit by the search and not by one argument.
Diagnostics limit_error(const Args& args) { return at_span(regex_limit_error(), args.span()); }

// Calls `f` with each successive match (the whole match first, then the groups when
// `groups` is set) until it returns false. An empty match where the previous one ended
// is skipped, the search going on one character further. False when a search reached
// the bounds.
template <class F>
bool each_match(const Regex& re, std::string_view text, bool groups, F&& f) {
  const RegexMatcher& m = re.matcher();
  // One slot for the whole match, plus one for each group when groups are wanted. The same slots
  // are reused for each search, so `f` must copy what it wants to keep.
  std::vector<RegexGroup> g(groups ? m.groups() + 1 : 1);
  std::size_t from = 0;
  // Empty until the first match, so an empty match at offset 0 is still reported.
  std::optional<std::size_t> last_end;
  while (from <= text.size()) {
    // The full text is passed along with a starting offset, so the offsets found are always
    // relative to the whole string.
    const RegexFound r = m.search(text, from, g);
    if (r == RegexFound::Limit) return false;
    if (r == RegexFound::None) break;
    // For `a*` on "baac" this reports 0..0, 1..3 and 4..4. The empty matches found again at 0 and
    // at 3 are skipped, since a match has just ended there.
    if (g[0].start == g[0].end && last_end && g[0].start == *last_end) {
      // At the end of the text there is no further character to step over, and `char_len` would
      // read past it.
      if (g[0].start >= text.size()) break;
      from = g[0].start + char_len(text, g[0].start);
      continue;
    }
    // Stopping early at the callback's wish is a success. Callers that stop because of an error
    // must record it themselves.
    if (!f(std::span<const RegexGroup>(g))) return true;
    last_end = g[0].end;
    from = g[0].end;
  }
  return true;
}

// Calls `f` with the offset of each occurrence of `pat` until it returns false; an empty
// pattern occurs at every character boundary.
template <class F>
void each_occurrence(std::string_view text, std::string_view pat, F&& f) {
  if (pat.empty()) {
    // Offsets include the end of the text: "aé", three bytes, gives 0, 1 and 3. The step of 1 at
    // the end only serves to leave the loop.
    for (std::size_t i = 0; i <= text.size(); i += i < text.size() ? char_len(text, i) : 1)
      if (!f(i)) return;
    return;
  }
  std::size_t from = 0;
  while (true) {
    const std::size_t i = text.find(pat, from);
    if (i == std::string_view::npos || !f(i)) return;
    // Resuming after the whole occurrence keeps occurrences apart: "aa" is found in "aaa" once, at
    // 0.
    from = i + pat.size();
  }
}

// The first match, or none; nullopt inside the result's error slot means the bounds.
struct First {
  // When set, `whole` is empty as well, so callers have to test this first or they would report a
  // missing match where the search gave up.
  bool limit = false;
  std::optional<RegexGroup> whole;
};
// `groups` is optional. When given, it is resized and filled with the whole match and its groups;
// when null, a local single slot holds the whole match only.
First first_match(const Regex& re, std::string_view text, std::vector<RegexGroup>* groups) {
  std::vector<RegexGroup> local(1);
  std::vector<RegexGroup>& g = groups != nullptr ? *groups : local;
  if (groups != nullptr) g.resize(re.matcher().groups() + 1);
  const RegexFound r = re.matcher().search(text, 0, g);
  if (r == RegexFound::Limit) return {true, std::nullopt};
  if (r == RegexFound::None) return {};
  return {false, g[0]};
}

// Owns the string and the pattern. Views taken from `self` are valid only while this object lives.
struct Common {
  Str self;
  StrPattern pattern;
};
SourceResult<Common> self_and_pattern(Args& args) {
  MORVANE_TRY(s, expect<Str>(args, "self"));
  MORVANE_TRY(p, expect<StrPattern>(args, "pattern"));
  // Ends the argument list, so this helper suits only methods whose sole argument is the pattern.
  MORVANE_CHECK(finish(args));
  return Common{std::move(s), std::move(p)};
}

const ParamInfo pattern_params[] = {
    kSelf, P("pattern", "The pattern to search for.", &pattern_info, nullptr, true, false, true)};
// `RECORD` looks for a parameter array named after each method. These aliases let the seven
// methods with the same signature share one array.
#define contains_params pattern_params
#define starts_with_params pattern_params
#define ends_with_params pattern_params
#define find_params pattern_params
#define position_params pattern_params
#define match_params pattern_params
#define matches_params pattern_params

SourceResult<Value> contains_call(Engine&, Args& args) {
  MORVANE_TRY(c, self_and_pattern(args));
  const std::string_view text = c.self.text.view();
  // Plain strings are handled first and return early, so `std::get<Regex>` below can rely on the
  // pattern being a regex.
  if (const Str* p = std::get_if<Str>(&c.pattern.v))
    return Value(text.find(p->text.view()) != std::string_view::npos);
  const First f = first_match(std::get<Regex>(c.pattern.v), text, nullptr);
  if (f.limit) return std::unexpected(limit_error(args));
  return Value(f.whole.has_value());
}
RECORD(contains, "contains", "Contains", "Whether the string contains the pattern.",
       &kind_info<K::Bool>)

SourceResult<Value> starts_with_call(Engine&, Args& args) {
  MORVANE_TRY(c, self_and_pattern(args));
  const std::string_view text = c.self.text.view();
  if (const Str* p = std::get_if<Str>(&c.pattern.v)) return Value(text.starts_with(p->text.view()));
  const First f = first_match(std::get<Regex>(c.pattern.v), text, nullptr);
  if (f.limit) return std::unexpected(limit_error(args));
  // The search reports the leftmost match, so a match at offset 0, if there is one, is the one
  // returned here.
  return Value(f.whole && f.whole->start == 0);
}
RECORD(starts_with, "starts-with", "Starts With", "Whether the string starts with the pattern.",
       &kind_info<K::Bool>)

SourceResult<Value> ends_with_call(Engine&, Args& args) {
  MORVANE_TRY(c, self_and_pattern(args));
  const std::string_view text = c.self.text.view();
  if (const Str* p = std::get_if<Str>(&c.pattern.v)) return Value(text.ends_with(p->text.view()));
  // Only the preferred match at each start counts, so later starts are tried in turn.
  const RegexMatcher& m = std::get<Regex>(c.pattern.v).matcher();
  RegexGroup g;
  std::size_t from = 0;
  // For the regex `a` on "aba", the match 0..1 does not reach the end. The search resumes at 1 and
  // finds 2..3, which does.
  while (from <= text.size()) {
    const RegexFound r = m.search(text, from, std::span<RegexGroup>(&g, 1));
    if (r == RegexFound::Limit) return std::unexpected(limit_error(args));
    if (r == RegexFound::None) return Value(false);
    if (g.end == text.size()) return Value(true);
    if (g.start >= text.size()) return Value(false);
    // Moves on by one character from the match's start, not from its end, so a match that overlaps
    // this one is still tried.
    from = g.start + char_len(text, g.start);
  }
  return Value(false);
}
RECORD(ends_with, "ends-with", "Ends With", "Whether the string ends with the pattern.",
       &kind_info<K::Bool>)

SourceResult<Value> find_call(Engine&, Args& args) {
  MORVANE_TRY(c, self_and_pattern(args));
  const std::string_view text = c.self.text.view();
  // A literal match has the same text as the pattern, so the pattern itself is returned without
  // cutting a piece out of the text.
  if (const Str* p = std::get_if<Str>(&c.pattern.v))
    return text.find(p->text.view()) != std::string_view::npos ? Value(*p) : Value();
  const First f = first_match(std::get<Regex>(c.pattern.v), text, nullptr);
  if (f.limit) return std::unexpected(limit_error(args));
  // No match is an ordinary outcome and gives none, unlike a search that reached its bounds.
  if (!f.whole) return Value();
  return str_value(text.substr(f.whole->start, f.whole->end - f.whole->start));
}
RECORD(find, "find", "Find", "The first match of the pattern, if any.", &str_or_none_info)

SourceResult<Value> position_call(Engine&, Args& args) {
  MORVANE_TRY(c, self_and_pattern(args));
  const std::string_view text = c.self.text.view();
  if (const Str* p = std::get_if<Str>(&c.pattern.v)) {
    const std::size_t i = text.find(p->text.view());
    // Offset 0 is a valid position, so a missing match must be none and not a number.
    return i == std::string_view::npos ? Value() : Value(static_cast<std::int64_t>(i));
  }
  const First f = first_match(std::get<Regex>(c.pattern.v), text, nullptr);
  if (f.limit) return std::unexpected(limit_error(args));
  if (!f.whole) return Value();
  return Value(static_cast<std::int64_t>(f.whole->start));
}
RECORD(position, "position", "Position", "The byte offset of the first match, if any.",
       &int_or_none_info)

SourceResult<Value> match_call(Engine&, Args& args) {
  MORVANE_TRY(c, self_and_pattern(args));
  const std::string_view text = c.self.text.view();
  if (const Str* p = std::get_if<Str>(&c.pattern.v)) {
    const std::size_t i = text.find(p->text.view());
    if (i == std::string_view::npos) return Value();
    return Value(match_to_dict(i, p->text.view()));
  }
  // Handed to `first_match` to be filled, because the record needs the groups as well as the whole
  // match.
  std::vector<RegexGroup> g;
  const First f = first_match(std::get<Regex>(c.pattern.v), text, &g);
  if (f.limit) return std::unexpected(limit_error(args));
  if (!f.whole) return Value();
  return Value(captures_to_dict(text, g));
}
RECORD(match, "match", "Match", "The record of the first match, if any.", &dict_or_none_info)

SourceResult<Value> matches_call(Engine&, Args& args) {
  MORVANE_TRY(c, self_and_pattern(args));
  const std::string_view text = c.self.text.view();
  std::vector<Value> out;
  if (const Str* p = std::get_if<Str>(&c.pattern.v)) {
    const std::string_view pat = p->text.view();
    // An empty pattern gives one record per character boundary, both ends included, so "ab" gives
    // three.
    each_occurrence(text, pat, [&](std::size_t i) {
      out.emplace_back(match_to_dict(i, pat));
      return true;
    });
    return array_value(std::move(out));
  }
  const bool ok =
      each_match(std::get<Regex>(c.pattern.v), text, true, [&](std::span<const RegexGroup> g) {
        out.emplace_back(captures_to_dict(text, g));
        return true;
      });
  // Records collected before the bounds were reached are dropped, so a partial list is never
  // returned.
  if (!ok) return std::unexpected(limit_error(args));
  return array_value(std::move(out));
}
RECORD(matches, "matches", "Matches", "The records of all matches, from left to right.",
       &kind_info<K::Array>)

SourceResult<Value> replace_call(Engine& engine, Args& args) {
  MORVANE_TRY(s, expect<Str>(args, "self"));
  MORVANE_TRY(pattern, expect<StrPattern>(args, "pattern"));
  // Taken by hand, because `value_span` is needed to place errors from the replacement function.
  auto rep_arg = args_detail::take_positional(args);
  if (!rep_arg) return std::unexpected(Diagnostics({args.missing_argument("replacement")}));
  auto rep = Cast<Replacement>::from(rep_arg->value);
  if (!rep) return std::unexpected(args_detail::cast_failure(*rep_arg, std::move(rep.error())));
  MORVANE_TRY(count, named<std::uint64_t>(args, "count"));
  MORVANE_CHECK(finish(args));
  const std::string_view text = s.text.view();
  const Span func_span = rep_arg->value_span;
  std::string out;
  out.reserve(text.size());
  // Where the text not yet copied begins. Everything before it is already in `out`, either copied
  // or replaced.
  std::size_t last = 0;
  std::uint64_t done_count = 0;
  // Carries an error out of the callback, which can only answer whether to go on.
  std::optional<Diagnostics> failed;
  // Handles one match: copies the text before it, then appends the replacement. `make_record` is a
  // function so that the record is built only when a replacement function wants it.
  const auto put = [&](std::size_t start, std::size_t end, auto make_record) {
    // Tested before the match is counted, so a count of 0 replaces nothing. Replacing "-" by "+"
    // in "a-b-c" with count 1 writes "a+", stops at the second match, and the tail "b-c" is added
    // at the end.
    if (count && done_count == *count) return false;
    ++done_count;
    out.append(text.substr(last, start - last));
    last = end;
    if (const Str* r = std::get_if<Str>(&rep->v)) {
      out.append(r->text.view());
      return true;
    }
    // The function runs once per replaced match, from left to right, while the search is still
    // under way.
    auto v = call_func(engine, std::get<Func>(rep->v), {Value(make_record())}, func_span);
    if (!v) {
      failed = std::move(v.error());
      return false;
    }
    // The function has to return something that casts to a string. Otherwise the error is placed
    // at the function argument.
    auto piece = Cast<Str>::from(*v);
    if (!piece) {
      failed = at_span(piece.error(), func_span);
      return false;
    }
    out.append(piece->text.view());
    return true;
  };
  if (const Str* p = std::get_if<Str>(&pattern.v)) {
    const std::string_view pat = p->text.view();
    each_occurrence(text, pat, [&](std::size_t i) {
      return put(i, i + pat.size(), [&] { return match_to_dict(i, pat); });
    });
  } else {
    const bool ok =
        each_match(std::get<Regex>(pattern.v), text, true, [&](std::span<const RegexGroup> g) {
          return put(g[0].start, g[0].end, [&] { return captures_to_dict(text, g); });
        });
    // Stopping at the count or after a failure leaves `ok` true, so false here means that the
    // search reached its bounds.
    if (!ok && !failed) return std::unexpected(limit_error(args));
  }
  // Comes before the tail is added, because `out` is incomplete when a replacement failed.
  if (failed) return std::unexpected(std::move(*failed));
  out.append(text.substr(last));
  return str_value(out);
}
const ParamInfo replace_params[] = {
    kSelf, P("pattern", "The pattern to search for.", &pattern_info, nullptr, true, false, true),
    P("replacement",
      "The string to put in place of each match, or a function given the match's "
      "record that returns it.",
      &replacement_info, nullptr, true, false, true),
    P("count", "How many matches to replace at most; all when absent.", &kind_info<K::Int>, nullptr,
      false, true, false)};
RECORD(replace, "replace", "Replace", "The string with matches of the pattern replaced.",
       &kind_info<K::Str>)

bool is_white_space(char32_t c) {
  // Uses Unicode's White_Space property, so it covers the no-break space and the em space as well
  // as ASCII blanks.
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}

// The code point at `at` and its length.
std::pair<char32_t, std::size_t> decode_at(std::string_view t, std::size_t at) {
  const std::size_t len = char_len(t, at);
  const auto b0 = static_cast<unsigned char>(t[at]);
  // The mask keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07 for
  // four. E2 80 83 starts as 2, becomes 0x80 and then 0x2003, the em space.
  char32_t cp = len == 1 ? b0 : b0 & (0x7F >> len);
  // The second condition stops at the end of the view if a sequence is cut short.
  for (std::size_t k = 1; k < len && at + k < t.size(); ++k)
    cp = (cp << 6) | (static_cast<unsigned char>(t[at + k]) & 0x3F);
  return {cp, len};
}
// The offset of the last character's start before `end`.
std::size_t prev_start(std::string_view t, std::size_t end) {
  // Requires `end` above 0, as the subtraction would wrap otherwise. The loop then steps back over
  // continuation bytes to the lead byte.
  std::size_t i = end - 1;
  while (i > 0 && (static_cast<unsigned char>(t[i]) & 0xC0) == 0x80) --i;
  return i;
}

SourceResult<Value> split_call(Engine&, Args& args) {
  MORVANE_TRY(s, expect<Str>(args, "self"));
  MORVANE_TRY(pattern, eat<std::optional<StrPattern>>(args));
  MORVANE_CHECK(finish(args));
  const std::string_view text = s.text.view();
  std::vector<Value> out;
  // True both when no pattern was passed and when none was passed explicitly.
  if (!pattern || !*pattern) {
    std::size_t i = 0;
    while (i < text.size()) {
      while (i < text.size() && is_white_space(decode_at(text, i).first)) i += char_len(text, i);
      const std::size_t start = i;
      while (i < text.size() && !is_white_space(decode_at(text, i).first)) i += char_len(text, i);
      // Empty pieces are left out, so "  a b " gives "a" and "b", and a text of white space alone
      // gives an empty array.
      if (i > start) out.push_back(str_value(text.substr(start, i - start)));
    }
    return array_value(std::move(out));
  }
  std::size_t last = 0;
  if (const Str* p = std::get_if<Str>(&(*pattern)->v)) {
    const std::string_view pat = p->text.view();
    // Pieces may be empty here, unlike in the white space case: ",a," split at "," gives "", "a"
    // and "". An empty pattern also matches at both ends, so "ab" gives "", "a", "b" and "".
    each_occurrence(text, pat, [&](std::size_t i) {
      out.push_back(str_value(text.substr(last, i - last)));
      last = i + pat.size();
      return true;
    });
  } else {
    const bool ok =
        each_match(std::get<Regex>((*pattern)->v), text, false, [&](std::span<const RegexGroup> g) {
          out.push_back(str_value(text.substr(last, g[0].start - last)));
          last = g[0].end;
          return true;
        });
    if (!ok) return std::unexpected(limit_error(args));
  }
  // The rest after the last match is always added, so a text without a match comes back as a
  // single piece.
  out.push_back(str_value(text.substr(last)));
  return array_value(std::move(out));
}
const ParamInfo split_params[] = {
    kSelf, P("pattern", "Where to split; runs of white space when none.", &pattern_or_none_info,
             &default_none, true, false, false)};
RECORD(split, "split", "Split", "The pieces of the string between matches of the pattern.",
       &kind_info<K::Array>)

SourceResult<Value> trim_call(Engine&, Args& args) {
  MORVANE_TRY(s, expect<Str>(args, "self"));
  MORVANE_TRY(pattern, eat<std::optional<StrPattern>>(args));
  MORVANE_TRY(side, named<StrSide>(args, "at"));
  MORVANE_TRY(repeat_arg, named<bool>(args, "repeat"));
  MORVANE_CHECK(finish(args));
  const bool repeat = repeat_arg.value_or(true);
  // An absent side selects both ends. `low` and `high` then close in on the part that is kept.
  const bool at_start = !side || *side == StrSide::Start;
  const bool at_end = !side || *side == StrSide::End;
  const std::string_view text = s.text.view();
  std::size_t low = 0;
  std::size_t high = text.size();
  if (!pattern || !*pattern) {
    // The white space branch removes whole runs and does not consult `repeat`.
    if (at_start)
      while (low < high && is_white_space(decode_at(text, low).first)) low += char_len(text, low);
    if (at_end)
      while (high > low && is_white_space(decode_at(text, prev_start(text, high)).first))
        high = prev_start(text, high);
    return str_value(text.substr(low, high - low));
  }
  if (const Str* p = std::get_if<Str>(&(*pattern)->v)) {
    const std::string_view pat = p->text.view();
    // Every text starts and ends with the empty string, so the loops below would never finish for
    // an empty pattern.
    if (pat.empty()) return Value(s);
    if (at_start) {
      // Looks only at the part still kept, so the two ends cannot remove the same bytes. Once the
      // rest is shorter than the pattern, the loop stops.
      while (text.substr(low, high - low).starts_with(pat)) {
        low += pat.size();
        if (!repeat) break;
      }
    }
    if (at_end) {
      while (text.substr(low, high - low).ends_with(pat)) {
        high -= pat.size();
        if (!repeat) break;
      }
    }
    return str_value(text.substr(low, high - low));
  }
  // Stays true while the matches form an unbroken chain from offset 0. Once false, it is never set
  // again, so later matches cannot move `low`.
  bool start_flag = at_start;
  const bool end_flag = at_end;
  std::optional<std::size_t> prev_end;
  const bool ok =
      each_match(std::get<Regex>((*pattern)->v), text, false, [&](std::span<const RegexGroup> g) {
        const std::size_t start = g[0].start;
        const std::size_t end = g[0].end;
        // Whether this match begins exactly where the one before it ended.
        const bool consecutive = prev_end && *prev_end == start;
        start_flag = start_flag && (start == 0 || consecutive);
        if (start_flag) {
          low = end;
          // Without `repeat`, only the first match is removed from the start.
          start_flag = start_flag && repeat;
        }
        // Remembers where the latest run of adjacent matches began, or where the latest single
        // match began without `repeat`. For `a` on "aabaa" with both ends, `low` reaches 2 and
        // `high` ends at 3, leaving "b". Without `repeat` they are 1 and 4, leaving "aba".
        if (end_flag && (!consecutive || !repeat)) high = start;
        prev_end = end;
        return true;
      });
  if (!ok) return std::unexpected(limit_error(args));
  // If the last match stops short of the end of the text, there is nothing to trim there, and the
  // `high` noted in the callback is discarded.
  if (prev_end && *prev_end < text.size()) high = text.size();
  // When matches cover the whole text, `low` can pass `high`: on "aaa" they are 3 and 0. The
  // maximum turns that into an empty string instead of a length that wraps around.
  return str_value(text.substr(low, std::max(low, high) - low));
}
const ParamInfo trim_params[] = {
    kSelf,
    P("pattern", "What to remove; white space when none.", &pattern_or_none_info, &default_none,
      true, false, false),
    P("at", "Which end to trim, `start` or `end`; both when absent.", &alignment_info, nullptr,
      false, true, false),
    P("repeat", "Whether to remove repeated matches, not only the first.", &kind_info<K::Bool>,
      &default_true, false, true, false)};
RECORD(trim, "trim", "Trim", "The string with matches of the pattern removed at its ends.",
       &kind_info<K::Str>)

const NativeFuncData* const kPatternMethods[] = {
    &contains_rec, &starts_with_rec, &ends_with_rec, &find_rec, &position_rec,
    &match_rec,    &matches_rec,     &replace_rec,   &trim_rec, &split_rec};

}  // namespace

// The span refers to a static array, and `str_scope` adds the records in that array's order.
std::span<const NativeFuncData* const> str_pattern_methods() { return kPatternMethods; }

}  // namespace morvane::library
