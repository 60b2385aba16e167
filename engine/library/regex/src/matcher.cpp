// The regex value over PCRE2. PCRE2 is given only the programs the front end writes, so
// its own syntax never reaches users. It backtracks, so every search is bounded: a match
// limit, a depth and a heap limit, and a JIT stack of fixed size; a search that reaches
// one fails rather than running on.

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "morvane/library/foundations/repr.hpp"
#include "morvane/library/foundations/selector_regex.hpp"
#include "morvane/utils/utf8.hpp"
#include "syntax.hpp"

namespace morvane::library {

namespace {

constexpr std::uint32_t kMatchLimit = 10'000'000;
constexpr std::uint32_t kDepthLimit = 10'000'000;
constexpr std::uint32_t kHeapLimitKiB = 64 * 1024;
constexpr std::size_t kJitStackStart = 32 * 1024;
constexpr std::size_t kJitStackMax = 1024 * 1024;

struct CodeFree {
  void operator()(pcre2_code* c) const { pcre2_code_free(c); }
};
struct MatchDataFree {
  void operator()(pcre2_match_data* d) const { pcre2_match_data_free(d); }
};
struct JitStackFree {
  void operator()(pcre2_jit_stack* s) const { pcre2_jit_stack_free(s); }
};
struct MatchContextFree {
  void operator()(pcre2_match_context* c) const { pcre2_match_context_free(c); }
};

// Scratch memory of one thread: match data grown to the largest program seen, and the
// JIT stack; freed when the thread ends.
struct Scratch {
  std::unique_ptr<pcre2_match_data, MatchDataFree> data;
  std::uint32_t pairs = 0;
  std::unique_ptr<pcre2_jit_stack, JitStackFree> stack;
  std::unique_ptr<pcre2_match_context, MatchContextFree> context;

  Scratch() {
    context.reset(pcre2_match_context_create(nullptr));
    if (!context) return;
    pcre2_set_match_limit(context.get(), kMatchLimit);
    pcre2_set_depth_limit(context.get(), kDepthLimit);
    pcre2_set_heap_limit(context.get(), kHeapLimitKiB);
    stack.reset(pcre2_jit_stack_create(kJitStackStart, kJitStackMax, nullptr));
    if (stack) pcre2_jit_stack_assign(context.get(), nullptr, stack.get());
  }
  pcre2_match_data* for_pairs(std::uint32_t n) {
    if (!data || pairs < n) {
      data.reset(pcre2_match_data_create(n, nullptr));
      pairs = data ? n : 0;
    }
    return data.get();
  }
};

Scratch& scratch() {
  thread_local Scratch s;
  return s;
}

class PcreMatcher final : public RegexMatcher {
 public:
  PcreMatcher(std::unique_ptr<pcre2_code, CodeFree> code, std::size_t groups, std::string required,
              bool jit)
      : code_(std::move(code)), groups_(groups), required_(std::move(required)), jit_(jit) {}

  std::size_t groups() const override { return groups_; }

  RegexFound search(std::string_view text, std::size_t from,
                    std::span<RegexGroup> out) const override {
    // Most texts a show rule is tried on hold no match, and a byte search says so for
    // much less than starting the matcher (which, at a walk's start, first checks the whole
    // text's encoding).
    // An offset past the end finds nothing.
    if (from > text.size()) return RegexFound::None;
    if (!required_.empty() && !holds_required(text.substr(from))) return RegexFound::None;
    // The whole text is checked once, at the first search of a walk (invalid UTF-8 holds no
    // match); later searches of the same text start further on.
    if (from == 0 && !valid_text(text)) return RegexFound::None;
    Scratch& s = scratch();
    if (!s.context) return RegexFound::Limit;
    const auto pairs = static_cast<std::uint32_t>(groups_ + 1);
    pcre2_match_data* data = s.for_pairs(pairs);
    if (data == nullptr) return RegexFound::Limit;
    const auto* subject = reinterpret_cast<PCRE2_SPTR>(text.data());
    // The compiled program is entered directly: the general entry's checks of its
    // arguments and of the text's encoding, done above once, cost more than a short
    // search itself, and a walk makes one search per match.
    int rc = PCRE2_ERROR_JIT_BADOPTION;
    if (jit_)
      rc = pcre2_jit_match(code_.get(), subject, text.size(), from, 0, data, s.context.get());
    if (rc == PCRE2_ERROR_JIT_BADOPTION)
      rc = pcre2_match(code_.get(), subject, text.size(), from, PCRE2_NO_UTF_CHECK, data,
                       s.context.get());
    if (rc == PCRE2_ERROR_NOMATCH) return RegexFound::None;
    if (rc < 0) {
      if (rc == PCRE2_ERROR_BADOFFSET || rc == PCRE2_ERROR_BADUTFOFFSET) return RegexFound::None;
      return RegexFound::Limit;
    }
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data);
    const std::size_t n = std::min<std::size_t>(out.size(), pairs);
    for (std::size_t k = 0; k < n; ++k) {
      const PCRE2_SIZE a = ov[2 * k];
      const PCRE2_SIZE b = ov[2 * k + 1];
      if (a == PCRE2_UNSET || k >= static_cast<std::size_t>(rc)) {
        out[k] = RegexGroup{};
      } else {
        out[k] = RegexGroup{a, b, true};
      }
    }
    return RegexFound::Match;
  }

 private:
  // Whether the text is well-formed UTF-8, eight bytes at a time through ASCII.
  static bool valid_text(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
      if (pos + 8 <= text.size()) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + pos, 8);
        if ((word & 0x8080808080808080ULL) == 0) {
          pos += 8;
          continue;
        }
      }
      if (static_cast<unsigned char>(text[pos]) < 0x80) {
        ++pos;
        continue;
      }
      const utils::Decoded d = utils::decode_utf8(text, pos);
      if (!d.valid) return false;
      pos += d.length;
    }
    return true;
  }

  bool holds_required(std::string_view rest) const {
    // memmem's set-up costs more than a short text's whole search.
    if (rest.size() < 256) return rest.find(required_) != std::string_view::npos;
    return ::memmem(rest.data(), rest.size(), required_.data(), required_.size()) != nullptr;
  }

  std::unique_ptr<pcre2_code, CodeFree> code_;
  std::size_t groups_;
  std::string required_;  // bytes every match holds in a row
  bool jit_;              // whether the program was compiled to machine code
};

}  // namespace

bool RegexMatcher::find(std::string_view text) const {
  RegexGroup whole;
  return search(text, 0, std::span<RegexGroup>(&whole, 1)) == RegexFound::Match;
}

HintedString regex_limit_error() {
  return HintedString("regex search exceeded its match limit")
      .with_hint(SharedString("nested repetitions such as `(a+)+` can take exponential time"));
}

StrResult<Regex> Regex::make(std::string_view pattern) {
  auto program = regex::translate(pattern);
  if (!program) return std::unexpected(SharedString(regex::failure_text(pattern, program.error())));
  int code = 0;
  PCRE2_SIZE offset = 0;
  std::unique_ptr<pcre2_code, CodeFree> compiled(
      pcre2_compile(reinterpret_cast<PCRE2_SPTR>(program->text.data()), program->text.size(),
                    PCRE2_UTF | PCRE2_NEVER_BACKSLASH_C, &code, &offset, nullptr));
  // The front end writes only what PCRE2 accepts; what is left is PCRE2's own bound on a
  // compiled program, far below ours.
  if (!compiled) return std::unexpected(SharedString(regex::size_limit_text()));
  // Without the JIT (not built, or out of executable memory) the interpreter serves.
  const bool jit = pcre2_jit_compile(compiled.get(), PCRE2_JIT_COMPLETE) == 0;
  auto m = std::make_shared<const PcreMatcher>(std::move(compiled), program->groups,
                                               std::move(program->required), jit);
  return Regex(SharedString(pattern), std::move(m));
}

void Regex::debug(std::string& out) const {
  out += "Regex(Regex(";
  out += repr_str(pattern());
  out += "))";
}

std::string Regex::repr() const { return "regex(" + repr_str(pattern()) + ")"; }

std::string regex_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  for (char c : text) {
    switch (c) {
      case '\\':
      case '.':
      case '+':
      case '*':
      case '?':
      case '(':
      case ')':
      case '|':
      case '[':
      case ']':
      case '{':
      case '}':
      case '^':
      case '$':
      case '#':
      case '&':
      case '-':
      case '~':
        out += '\\';
        break;
      default:
        break;
    }
    out += c;
  }
  return out;
}

}  // namespace morvane::library
