/*
 * Translates a regular expression into pattern text for the matcher in one pass over its
 * characters, followed by walks over the tree that the pass builds. The parser appends nodes to a
 * flat vector and keeps a stack of frames, one for the whole pattern and one per open group. Flags
 * are read while parsing and baked into the text of each leaf, so the later walks need no flag
 * state. Syntax errors stop the parse at once, while errors about meaning are held back until the
 * whole pattern has parsed. Only then is the estimated size checked, the text written out and a
 * literal run picked that every match must contain.
 */
#include "syntax.hpp"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <unicode/uchar.h>

#include "classes.hpp"
#include "morvane/utils/utf8.hpp"

namespace morvane::library::regex {

namespace {

// The matcher refuses counts above this; larger ones are written as nested counts.
constexpr std::uint32_t kMaxCount = 65535;
// Means no upper limit. decimal refuses this value as a written count, so a real count can never
// be mistaken for it.
constexpr std::uint32_t kUnbounded = std::numeric_limits<std::uint32_t>::max();
// Unit of the size estimate: an ASCII character costs one unit, a dot four, a class one per range.
// run compares the total with kSizeLimit.
constexpr std::size_t kStateCost = 16;

// The flags in force at one point of the pattern; u alone starts switched on.
struct Flags {
  bool i = false, m = false, s = false, U = false, u = true, x = false, R = false;
};

// One piece of the parsed pattern. Kids are indices into Parser::nodes_, not pointers, because the
// vector may move its elements whenever a node is pushed.
struct Node {
  enum class Kind : std::uint8_t { Leaf, Group, Concat, Alt, Repeat };
  Kind kind = Kind::Leaf;
  // False for assertions and (*FAIL), which emit_repeat must wrap in a group before it adds a
  // quantifier.
  bool atom = true;      // a leaf that takes a quantifier as written
  bool capture = false;  // a capturing group
  bool greedy = true;
  std::uint32_t min = 0, max = 0;
  // For a{2}{3} the inner repeat has depth 1 and the outer one depth 2. Such stacking opens no
  // group, so apply_repetition needs this count to hold it to the nesting limit.
  std::size_t depth = 0;     // repetitions stacked directly on each other
  // Tells emit_repeat how many empty groups to write so that later groups keep their numbers.
  std::size_t captures = 0;  // capture groups inside, this one included
  std::size_t cost = 0;
  std::string text;
  std::vector<std::uint32_t> kids;
  // A leaf that matches exactly one character, whose UTF-8 bytes these are.
  std::string exact;
};

// The bytes a node matches when it matches one string only, and the longest run of
// bytes found in every match of it.
struct Literals {
  // No value means that more than one string may match; an empty string means that the node
  // matches just the empty string, as an empty branch does.
  std::optional<std::string> exact;
  std::string inner;
};

// Longer runs seldom make a search cheaper; capping them keeps the work on deeply nested
// patterns linear.
constexpr std::size_t kLiteralCap = 64;

// The comparison is strict, so of two runs of equal length the earlier one stays.
void keep_longer(std::string& best, std::string_view run) {
  if (run.size() > best.size()) best.assign(run.substr(0, kLiteralCap));
}

// An operand above the limit collapses the sum to kSizeLimit + 1. Two operands within the limit
// add up to at most twice the limit, so the sum itself cannot overflow.
std::size_t sat_add(std::size_t a, std::size_t b) {
  return a > kSizeLimit || b > kSizeLimit ? kSizeLimit + 1 : a + b;
}
std::size_t sat_mul(std::size_t a, std::size_t b) {
  if (a == 0 || b == 0) return 0;
  // Dividing first keeps a * b below from overflowing: whatever passes this test has a product of
  // at most about kSizeLimit + 1 + b.
  if (a > (kSizeLimit + 1) / b + 1) return kSizeLimit + 1;
  return std::min(a * b, kSizeLimit + 1);
}

bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
std::uint32_t hex_value(char c) {
  if (c >= '0' && c <= '9') return static_cast<std::uint32_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<std::uint32_t>(c - 'a' + 10);
  return static_cast<std::uint32_t>(c - 'A' + 10);
}
// Surrogates, 0xD800 to 0xDFFF, are not scalar values and have no valid UTF-8 form.
bool is_scalar(std::uint32_t v) { return v <= 0x10FFFF && (v < 0xD800 || v > 0xDFFF); }

// State of one open group, or of the whole pattern for the bottom frame, which stays on the stack
// until the end. A bar moves seq into branches, and a quantifier replaces the last entry of seq.
struct Frame {
  // The flags from before the group, put back by close_group, so a flag set inside the group ends
  // with it.
  Flags saved;
  std::vector<std::uint32_t> branches;
  std::vector<std::uint32_t> seq;
  bool capture = false;
  std::size_t open = 0;
};

// What an escape stands for.
struct Escape {
  enum class Kind : std::uint8_t { Literal, Byte, Perl, Property, Assert };
  Kind kind = Kind::Literal;
  // Holds the value for Literal and also for Byte, where it lies between 0x80 and 0xFF.
  char32_t cp = 0;
  Perl perl = Perl::Digit;
  bool negated = false;
  // The set as looked up, before negation; whoever consumes the escape applies negated itself.
  icu::UnicodeSet set;  // Property
  std::string text;     // Assert
  ByteSpan span;
};

// Single-use recursive parser: run may be called once, since position, frames and counters are
// never reset. The parsing methods start at pos_ and leave it just past what they consumed.
class Parser {
 public:
  explicit Parser(std::string_view p) : p_(p) {}

  std::expected<Program, Failure> run();

 private:
  std::string_view p_;
  std::size_t pos_ = 0;
  Flags flags_;
  std::vector<Node> nodes_;
  std::vector<Frame> frames_;
  std::size_t groups_ = 0;
  // Where each group name was first written, kept to point at it when the name comes again. Names
  // do not reach the emitted text.
  std::unordered_map<std::string, ByteSpan> names_;
  std::optional<SyntaxError> late_;  // the first error found past parsing proper
  // Classes open at the moment. It adds to the number of open groups when the nesting limit is
  // checked.
  std::size_t class_depth_ = 0;

  bool eof() const { return pos_ >= p_.size(); }
  // Returns NUL past the end, which equals none of the syntax characters. A NUL may also occur in
  // the pattern itself, so the end must be tested with eof.
  char peek(std::size_t ahead = 0) const {
    return pos_ + ahead < p_.size() ? p_[pos_ + ahead] : '\0';
  }

  // The character at `at` and its byte length; a stray byte counts as one character.
  std::pair<char32_t, std::size_t> decode(std::size_t at) const {
    const auto b0 = static_cast<unsigned char>(p_[at]);
    if (b0 < 0x80) return {b0, 1};
    // The lead byte gives the length, and the mask below keeps its payload bits. For E2 82 AC the
    // length is 3 and E2 & 0x0F is 2; adding six bits from each of the other two bytes gives
    // 0x20AC.
    std::size_t len = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 0;
    if (len == 0 || at + len > p_.size()) return {0xFFFD, 1};
    char32_t cp = b0 & (0x7F >> len);
    for (std::size_t k = 1; k < len; ++k) {
      const auto b = static_cast<unsigned char>(p_[at + k]);
      if ((b & 0xC0) != 0x80) return {0xFFFD, 1};
      cp = (cp << 6) | (b & 0x3F);
    }
    return {cp, len};
  }
  std::size_t char_end(std::size_t at) const { return at + decode(at).second; }

  static std::unexpected<Failure> fail(std::string kind, ByteSpan span,
                                       std::optional<ByteSpan> aux = std::nullopt) {
    return std::unexpected(Failure{FailureKind::Syntax, SyntaxError{std::move(kind), span, aux}});
  }
  // Keeps the first such error and lets parsing go on, so a syntax error further along still takes
  // precedence over it.
  void late(std::string kind, ByteSpan span) {
    if (!late_) late_ = SyntaxError{std::move(kind), span, std::nullopt};
  }
  std::unexpected<Failure> nest_error(ByteSpan span) const {
    return fail("exceed the maximum number of nested parentheses/brackets (" +
                    std::to_string(kNestLimit) + ")",
                span);
  }

  // Called only under the x flag. A # starts a comment that runs to the newline, also inside a
  // class, because bracket_class calls this too.
  void skip_space() {
    while (!eof()) {
      const char c = peek();
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
        ++pos_;
      } else if (c == '#') {
        while (!eof() && peek() != '\n') ++pos_;
      } else {
        break;
      }
    }
  }

  // May reallocate nodes_, so no reference to a node may be held across a call.
  std::uint32_t push(Node n) {
    nodes_.push_back(std::move(n));
    return static_cast<std::uint32_t>(nodes_.size() - 1);
  }
  std::uint32_t leaf(std::string text, std::size_t cost, bool atom = true) {
    Node n;
    n.text = std::move(text);
    n.cost = cost;
    n.atom = atom;
    return push(std::move(n));
  }
  std::uint32_t sequence(std::vector<std::uint32_t> kids) {
    // A single item stands for itself. An empty list does become a Concat without kids: that is
    // the empty branch in a||b, which costs nothing and emits nothing.
    if (kids.size() == 1) return kids[0];
    Node n;
    n.kind = Node::Kind::Concat;
    for (auto k : kids) {
      n.cost = sat_add(n.cost, nodes_[k].cost);
      n.captures += nodes_[k].captures;
    }
    n.kids = std::move(kids);
    return push(std::move(n));
  }
  // Closes the last branch and consumes the frame's lists. Without a bar there is just one branch,
  // and it is returned without an Alt around it.
  std::uint32_t alternation(Frame& f) {
    f.branches.push_back(sequence(std::move(f.seq)));
    f.seq.clear();
    if (f.branches.size() == 1) return f.branches[0];
    Node n;
    n.kind = Node::Kind::Alt;
    for (auto k : f.branches) {
      n.cost = sat_add(n.cost, sat_add(nodes_[k].cost, kStateCost));
      n.captures += nodes_[k].captures;
    }
    n.kids = std::move(f.branches);
    return push(std::move(n));
  }

  std::expected<void, Failure> open_group();
  std::expected<void, Failure> close_group();
  std::expected<void, Failure> repetition();
  std::expected<void, Failure> counted_repetition();
  std::expected<std::uint32_t, Failure> decimal(ByteSpan whole);
  std::expected<void, Failure> apply_repetition(ByteSpan op, std::uint32_t min, std::uint32_t max,
                                                bool greedy);
  std::expected<Escape, Failure> escape(bool in_class);
  std::expected<char32_t, Failure> hex_escape(std::size_t start, char kind);
  std::expected<void, Failure> special_word_boundary(std::size_t start, Escape& e, bool& special);
  void property(std::string_view body, bool negated, ByteSpan span, Escape& e);
  std::expected<icu::UnicodeSet, Failure> bracket_class(bool& simple, std::string& body);
  std::expected<void, Failure> class_item(icu::UnicodeSet& acc, bool& simple, std::string& body);
  std::expected<void, Failure> bracket();

  std::string literal_text(char32_t cp) const;
  // A leaf for one character as written, exact unless case folds it into a class.
  std::uint32_t literal_leaf(char32_t cp, std::size_t cost);
  Literals literals(std::uint32_t id) const;
  // Follows the u flag at the point of the assertion, so the same \b can mean Unicode words in one
  // part of a pattern and ASCII words in another.
  std::string word_class() const {
    return flags_.u ? "[" + perl_body(Perl::Word, true) + "]" : "[0-9A-Za-z_]";
  }
  std::string assertion(std::string_view which) const;
  void perl_leaf(Perl p, bool negated, ByteSpan span);

  void emit(std::uint32_t id, std::string& out, bool capturing) const;
  void emit_repeat(const Node& n, std::string& out, bool capturing) const;
};

// Case folding is written out as a class instead of being left to a matcher flag: under i without
// u, k becomes [kK]. A character with no case variants stays a plain escaped literal.
std::string Parser::literal_text(char32_t cp) const {
  std::string out;
  if (flags_.i) {
    if (flags_.u) {
      icu::UnicodeSet orbit(static_cast<UChar32>(cp), static_cast<UChar32>(cp));
      close_over_case(orbit);
      if (orbit.size() > 1) return "[" + ranges_body(orbit) + "]";
    } else if ((cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z')) {
      // Setting bit 0x20 turns an ASCII capital into its small letter and leaves a small letter as
      // it is.
      const char32_t lower = cp | 0x20;
      out = "[";
      out += static_cast<char>(lower);
      out += static_cast<char>(lower - 0x20);
      out += ']';
      return out;
    }
  }
  append_escaped(out, cp);
  return out;
}

std::uint32_t Parser::literal_leaf(char32_t cp, std::size_t cost) {
  std::string text = literal_text(cp);
  // A leading bracket marks the folded form; this relies on append_escaped never starting a
  // literal with a bare bracket.
  const bool folded = !text.empty() && text[0] == '[';
  const std::uint32_t id = leaf(std::move(text), cost);
  if (!folded && is_scalar(cp)) utils::append_utf8(nodes_[id].exact, cp);
  return id;
}

// Works bottom-up and errs on the side of finding nothing: a leaf without exact bytes, an optional
// part and an alternation give no literal. In ab.cde the dot breaks the run, so the result is
// inner = cde and no exact string.
Literals Parser::literals(std::uint32_t id) const {
  const Node& n = nodes_[id];
  switch (n.kind) {
    case Node::Kind::Leaf:
      if (n.exact.empty()) return {};
      return {n.exact, n.exact};
    case Node::Kind::Group:
      return literals(n.kids[0]);
    case Node::Kind::Repeat: {
      // The repeated part may be absent altogether, so nothing inside it is certain to appear.
      if (n.min == 0) return {};
      Literals child = literals(n.kids[0]);
      if (n.min == 1 && n.max == 1) return child;
      // At least one copy must match, so the child's inner run still holds, but the number of
      // copies is open and there is no exact string.
      return {std::nullopt, std::move(child.inner)};
    }
    case Node::Kind::Concat: {
      Literals out;
      std::string run;
      bool whole = true;
      for (const std::uint32_t k : n.kids) {
        Literals kid = literals(k);
        // Neighbouring exact kids join into one run, so abc becomes a single run although it is
        // three leaves. A run that would pass the cap is stored, and a new one starts with the
        // current kid.
        if (kid.exact && run.size() + kid.exact->size() <= kLiteralCap) {
          run += *kid.exact;
          continue;
        }
        whole = false;
        keep_longer(out.inner, run);
        run.clear();
        if (kid.exact) run = std::move(*kid.exact);
        keep_longer(out.inner, kid.inner);
      }
      keep_longer(out.inner, run);
      if (whole) out.exact = std::move(run);
      return out;
    }
    case Node::Kind::Alt:
      return {};
  }
  return {};
}

// Spells each assertion with lookarounds over the word class, so its meaning depends on the flags
// here and not on matcher options. An unlisted name falls through to the dollar sign.
std::string Parser::assertion(std::string_view which) const {
  const std::string w = word_class();
  if (which == "b") return "(?:(?<=" + w + ")(?!" + w + ")|(?<!" + w + ")(?=" + w + "))";
  if (which == "B") return "(?:(?<=" + w + ")(?=" + w + ")|(?<!" + w + ")(?!" + w + "))";
  if (which == "start") return "(?<!" + w + ")(?=" + w + ")";
  if (which == "end") return "(?<=" + w + ")(?!" + w + ")";
  if (which == "start-half") return "(?<!" + w + ")";
  if (which == "end-half") return "(?!" + w + ")";
  if (which == "A") return "\\A";
  if (which == "z") return "\\z";
  if (which == "^") {
    // Without m the anchors mean the very ends of the text. PCRE2's own $ would by default also
    // match before a final newline, so \z is written instead.
    if (!flags_.m) return "\\A";
    // The double negative reads: no character other than newline stands before this point. That is
    // true at the start of the text and right after a newline. Under R a \r\n pair counts as one
    // line ending, so there is no line start between its two characters.
    return flags_.R ? "(?:\\A|(?<=\\n)|(?<=\\r)(?!\\n))" : "(?<![^\\n])";
  }
  // "$"
  if (!flags_.m) return "\\z";
  // Mirrors the line start: under R the position before \n counts only when no \r precedes it,
  // which keeps \r\n whole.
  return flags_.R ? "(?:\\z|(?=\\r)|(?<!\\r)(?=\\n))" : "(?![^\\n])";
}

void Parser::perl_leaf(Perl p, bool negated, ByteSpan span) {
  // Without u a negated class ranges over bytes and takes in those from 0x80 up, which need not
  // form valid UTF-8.
  if (!flags_.u && negated) {
    late("pattern can match invalid UTF-8", span);
  }
  const std::size_t cost =
      kStateCost * static_cast<std::size_t>(std::max(1, perl_set(p, flags_.u).getRangeCount()));
  if (flags_.u && p == Perl::Digit) {
    frames_.back().seq.push_back(leaf(negated ? "\\P{Nd}" : "\\p{Nd}", cost));
    return;
  }
  frames_.back().seq.push_back(
      leaf(std::string(negated ? "[^" : "[") + perl_body(p, flags_.u) + "]", cost));
}

// Main loop and final steps. Each branch consumes at least one character and adds to the top
// frame; a failure in r ends the parse after the switch.
std::expected<Program, Failure> Parser::run() {
  frames_.push_back(Frame{});
  while (true) {
    if (flags_.x) skip_space();
    if (eof()) break;
    const std::size_t at = pos_;
    const char c = peek();
    std::expected<void, Failure> r;
    switch (c) {
      case '(':
        r = open_group();
        break;
      case ')':
        r = close_group();
        break;
      case '|': {
        Frame& f = frames_.back();
        // The flags are left alone here, so a flag set in one branch still holds in the branches
        // after it.
        f.branches.push_back(sequence(std::move(f.seq)));
        f.seq.clear();
        ++pos_;
        break;
      }
      case '*':
      case '+':
      case '?':
        r = repetition();
        break;
      case '{':
        r = counted_repetition();
        break;
      case '[':
        r = bracket();
        break;
      case '.': {
        ++pos_;
        if (!flags_.u) late("pattern can match invalid UTF-8", {at, pos_});
        // s wins over R. The set of excluded line endings is written out, so it does not depend on
        // how the matcher is configured.
        std::string text = flags_.s ? "(?s:.)" : flags_.R ? "[^\\n\\r]" : "[^\\n]";
        frames_.back().seq.push_back(leaf(std::move(text), 4 * kStateCost));
        break;
      }
      case '^':
      case '$':
        ++pos_;
        // Not an atom, so ^* comes out with the anchor wrapped in a group of its own.
        frames_.back().seq.push_back(leaf(assertion(std::string_view(&c, 1)), kStateCost, false));
        break;
      case '\\': {
        auto e = escape(false);
        if (!e) return std::unexpected(std::move(e.error()));
        switch (e->kind) {
          case Escape::Kind::Literal:
            frames_.back().seq.push_back(literal_leaf(e->cp, kStateCost));
            break;
          case Escape::Kind::Byte:
            late("pattern can match invalid UTF-8", e->span);
            // An empty placeholder keeps the sequence in step, so that a quantifier after it finds
            // an operand. Its text is never emitted, because the late error ends the run first.
            frames_.back().seq.push_back(leaf("", kStateCost));
            break;
          case Escape::Kind::Perl:
            perl_leaf(e->perl, e->negated, e->span);
            break;
          case Escape::Kind::Property: {
            // Folding must come before the complement. With i, \P{Lu} first widens Lu to letters
            // of both cases and then excludes them; the other way round, folding the small letters
            // would bring the capitals back.
            if (flags_.i) close_over_case(e->set);
            if (e->negated) complement_scalars(e->set);
            const auto ranges = static_cast<std::size_t>(std::max(1, e->set.getRangeCount()));
            // An empty set cannot be written as a class, since PCRE2 by default reads a bracket
            // right after the opening one as a member. (*FAIL) matches nothing instead.
            frames_.back().seq.push_back(
                e->set.isEmpty() ? leaf("(*FAIL)", kStateCost, false)
                                 : leaf("[" + ranges_body(e->set) + "]", kStateCost * ranges));
            break;
          }
          case Escape::Kind::Assert:
            frames_.back().seq.push_back(leaf(std::move(e->text), 2 * kStateCost, false));
            break;
        }
        break;
      }
      default: {
        const auto [cp, len] = decode(pos_);
        pos_ += len;
        // A character written directly costs one unit per UTF-8 byte, so a three-byte character
        // counts 48.
        frames_.back().seq.push_back(literal_leaf(cp, kStateCost * len));
        break;
      }
    }
    if (!r) return std::unexpected(std::move(r.error()));
  }
  // Checked before late_, so an unclosed group is reported ahead of any error that was held back.
  // The innermost open group is the one named.
  if (frames_.size() > 1) {
    const std::size_t open = frames_.back().open;
    return fail("unclosed group", {open, open + 1});
  }
  if (late_) return std::unexpected(Failure{FailureKind::Syntax, *late_});
  const std::uint32_t root = alternation(frames_.back());
  // Tested before emit, because writing out a huge pattern is the work this limit is meant to
  // avoid.
  if (nodes_[root].cost > kSizeLimit) return std::unexpected(Failure{FailureKind::Size, {}});
  Program prog;
  prog.groups = groups_;
  // Capturing starts on and is switched off only below repeats that emit_repeat has to split.
  emit(root, prog.text, true);
  prog.required = literals(root).inner;
  return prog;
}

// Handles whatever can follow an opening parenthesis: a plain group, a named group, a group with
// flags, or flags alone. Only the last of these pushes no frame.
std::expected<void, Failure> Parser::open_group() {
  const std::size_t open = pos_;
  ++pos_;
  // The bottom frame is not a group, so frames_.size() is one more than the number of open groups,
  // and exactly kNestLimit nested groups are allowed.
  if (frames_.size() > kNestLimit) return nest_error({open, open + 1});
  Frame f;
  f.open = open;
  f.saved = flags_;
  if (peek() != '?') {
    if (groups_ == kCaptureLimit)
      return fail(
          "exceeded the maximum number of capturing groups (" + std::to_string(kCaptureLimit) + ")",
          {open, open + 1});
    ++groups_;
    f.capture = true;
    frames_.push_back(std::move(f));
    return {};
  }
  ++pos_;
  if (eof()) return fail("expected flag but got end of regex", {pos_, pos_});
  // Must be decided before the named form, because both begin with (?< and only the next character
  // tells them apart.
  const bool lookbehind = peek() == '<' && (peek(1) == '=' || peek(1) == '!');
  if (peek() == '=' || peek() == '!' || lookbehind) {
    return fail("look-around, including look-ahead and look-behind, is not supported",
                {open, pos_ + (lookbehind ? 2 : 1)});
  }
  const bool named = peek() == '<' || (peek() == 'P' && peek(1) == '<');
  if (named) {
    pos_ += peek() == '<' ? 1 : 2;
    const std::size_t name_start = pos_;
    while (!eof() && peek() != '>') {
      const auto [cp, len] = decode(pos_);
      const bool first = pos_ == name_start;
      // A name starts with a letter or an underscore; digits, dots and brackets are allowed from
      // the second character on. The letter test is Unicode-aware whatever the u flag says.
      const bool letter = (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || cp == '_' ||
                          (cp >= 0x80 && u_isalpha(static_cast<UChar32>(cp)));
      const bool more = (cp >= '0' && cp <= '9') || cp == '.' || cp == '[' || cp == ']';
      if (!(letter || (!first && more)))
        return fail("invalid capture group character", {pos_, pos_ + len});
      pos_ += len;
    }
    if (eof()) return fail("unclosed capture group name", {name_start, pos_});
    const std::size_t name_end = pos_;
    ++pos_;
    if (name_end == name_start) return fail("empty capture group name", {name_start, name_end});
    std::string name(p_.substr(name_start, name_end - name_start));
    if (auto it = names_.find(name); it != names_.end())
      return fail("duplicate capture group name", {name_start, name_end}, it->second);
    names_.emplace(std::move(name), ByteSpan{name_start, name_end});
    if (groups_ == kCaptureLimit)
      return fail(
          "exceeded the maximum number of capturing groups (" + std::to_string(kCaptureLimit) + ")",
          {open, open + 1});
    ++groups_;
    f.capture = true;
    frames_.push_back(std::move(f));
    return {};
  }
  // Flags, then ':' for a group or ')' for the rest of the enclosing group.
  Flags next = flags_;
  // Position of the minus sign once it has been seen. Flags after it are switched off: (?i-s) sets
  // i and clears s.
  std::optional<std::size_t> negation;
  bool last_was_negation = false;
  // Remembers flags from both sides of the minus sign, so (?i-i) is a duplicate as much as (?ii).
  std::unordered_map<char, std::size_t> seen;
  while (true) {
    if (eof()) return fail("expected flag but got end of regex", {pos_, pos_});
    const char c = peek();
    if (c == ':' || c == ')') {
      if (last_was_negation)
        return fail("dangling flag negation operator", {*negation, *negation + 1});
      ++pos_;
      break;
    }
    if (c == '-') {
      if (negation)
        return fail("flag negation operator repeated", {pos_, pos_ + 1},
                    ByteSpan{*negation, *negation + 1});
      negation = pos_;
      last_was_negation = true;
      ++pos_;
      continue;
    }
    bool* flag = nullptr;
    switch (c) {
      case 'i':
        flag = &next.i;
        break;
      case 'm':
        flag = &next.m;
        break;
      case 's':
        flag = &next.s;
        break;
      case 'U':
        flag = &next.U;
        break;
      case 'u':
        flag = &next.u;
        break;
      case 'x':
        flag = &next.x;
        break;
      case 'R':
        flag = &next.R;
        break;
      default:
        return fail("unrecognized flag", {pos_, char_end(pos_)});
    }
    if (auto it = seen.find(c); it != seen.end())
      return fail("duplicate flag", {pos_, pos_ + 1}, ByteSpan{it->second, it->second + 1});
    seen.emplace(c, pos_);
    *flag = !negation;
    last_was_negation = false;
    ++pos_;
  }
  // The last consumed character tells the two forms apart. With ) the frame f is dropped and the
  // flags last until the enclosing group closes, where that group's saved flags return.
  if (p_[pos_ - 1] == ')') {
    flags_ = next;
    return {};
  }
  flags_ = next;
  frames_.push_back(std::move(f));
  return {};
}

// Folds the top frame into one Group node and appends it to the frame below. The bottom frame is
// never popped, so a ) with nothing open is an error.
std::expected<void, Failure> Parser::close_group() {
  if (frames_.size() == 1) return fail("unopened group", {pos_, pos_ + 1});
  ++pos_;
  Frame f = std::move(frames_.back());
  frames_.pop_back();
  const std::uint32_t inner = alternation(f);
  Node g;
  g.kind = Node::Kind::Group;
  g.capture = f.capture;
  g.captures = nodes_[inner].captures + (f.capture ? 1 : 0);
  g.cost = sat_add(nodes_[inner].cost, kStateCost);
  g.kids = {inner};
  // Undoes the group's own flags and also any bare flags set inside it: in (a(?i)b)c the c is
  // case-sensitive again.
  flags_ = f.saved;
  frames_.back().seq.push_back(push(std::move(g)));
  return {};
}

// The error span covers the operator alone, without a trailing question mark.
std::expected<void, Failure> Parser::repetition() {
  const std::size_t at = pos_;
  const char c = peek();
  ++pos_;
  bool greedy = true;
  if (peek() == '?') {
    greedy = false;
    ++pos_;
  }
  const std::uint32_t min = c == '+' ? 1 : 0;
  const std::uint32_t max = c == '?' ? 1 : kUnbounded;
  return apply_repetition({at, at + 1}, min, max, greedy);
}

// Reads one count and, under x, the space around it. whole starts at the opening brace and is used
// for the error when the pattern ends here.
std::expected<std::uint32_t, Failure> Parser::decimal(ByteSpan whole) {
  if (flags_.x) skip_space();
  const std::size_t start = pos_;
  while (!eof() && peek() >= '0' && peek() <= '9') ++pos_;
  if (start == pos_) {
    if (eof()) return fail("unclosed counted repetition", {whole.start, pos_});
    return fail("repetition quantifier expects a valid decimal", {start, char_end(start)});
  }
  std::uint64_t v = 0;
  for (std::size_t k = start; k < pos_; ++k) {
    v = v * 10 + static_cast<std::uint64_t>(p_[k] - '0');
    // Checked after each digit, so v is below 2^32 before it is multiplied by ten and the 64-bit
    // value cannot overflow, however many digits follow.
    if (v >= kUnbounded) return fail("decimal literal invalid", {start, pos_});
  }
  if (flags_.x) skip_space();
  return static_cast<std::uint32_t>(v);
}

// Accepts {n}, {n,}, {n,m} and {,m}: {3} gives 3 to 3, {3,} gives 3 to unbounded, {,5} gives 0 to
// 5. A brace that fits none of these is an error, not literal text.
std::expected<void, Failure> Parser::counted_repetition() {
  const std::size_t open = pos_;
  ++pos_;
  if (frames_.back().seq.empty())
    return fail("repetition operator missing expression", {open, open + 1});
  if (flags_.x) skip_space();
  if (eof()) return fail("unclosed counted repetition", {open, pos_});
  std::uint32_t min = 0;
  std::uint32_t max = 0;
  if (peek() == ',') {
    min = 0;
  } else {
    auto m = decimal({open, pos_});
    if (!m) return std::unexpected(std::move(m.error()));
    min = *m;
  }
  if (eof()) return fail("unclosed counted repetition", {open, pos_});
  if (peek() == ',') {
    ++pos_;
    if (flags_.x) skip_space();
    if (eof()) return fail("unclosed counted repetition", {open, pos_});
    if (peek() == '}') {
      max = kUnbounded;
    } else {
      auto m = decimal({open, pos_});
      if (!m) return std::unexpected(std::move(m.error()));
      max = *m;
    }
  } else {
    max = min;
  }
  if (eof() || peek() != '}') return fail("unclosed counted repetition", {open, pos_});
  ++pos_;
  bool greedy = true;
  if (peek() == '?') {
    greedy = false;
    ++pos_;
  }
  // Runs after the lazy mark has been read, so the reported span includes it.
  if (max != kUnbounded && min > max)
    return fail("invalid repetition count range, the start must be <= the end", {open, pos_});
  return apply_repetition({open, pos_}, min, max, greedy);
}

// Replaces the last item of the current sequence with a Repeat around it. A second quantifier
// therefore wraps the first repeat.
std::expected<void, Failure> Parser::apply_repetition(ByteSpan op, std::uint32_t min,
                                                      std::uint32_t max, bool greedy) {
  Frame& f = frames_.back();
  if (f.seq.empty()) return fail("repetition operator missing expression", op);
  const std::uint32_t child = f.seq.back();
  Node n;
  n.kind = Node::Kind::Repeat;
  n.min = min;
  n.max = max;
  // U swaps the two forms: a* becomes lazy and a*? greedy.
  n.greedy = flags_.U ? !greedy : greedy;
  n.depth = (nodes_[child].kind == Node::Kind::Repeat ? nodes_[child].depth : 0) + 1;
  // Stacked repeats and open groups share one limit, which also bounds the recursion of literals
  // and emit.
  if (n.depth + frames_.size() - 1 + class_depth_ > kNestLimit) return nest_error(op);
  n.captures = nodes_[child].captures;
  // The estimate counts copies of the child. With a child costing 16, a{2,5} costs 5 * 16 + 16 =
  // 96 and a{3,} costs 3 * 16 + 16 = 64.
  const std::size_t times = max == kUnbounded ? std::max<std::size_t>(min, 1) : max;
  n.cost = sat_add(sat_mul(nodes_[child].cost, times), kStateCost);
  n.kids = {child};
  f.seq.back() = push(std::move(n));
  return {};
}

std::expected<char32_t, Failure> Parser::hex_escape(std::size_t start, char kind) {
  if (eof())
    return fail("incomplete escape sequence, reached end of pattern prematurely", {start, pos_});
  if (peek() == '{') {
    const std::size_t brace = pos_;
    ++pos_;
    std::uint64_t v = 0;
    const std::size_t digits = pos_;
    while (!eof() && peek() != '}') {
      if (!is_hex(peek())) return fail("invalid hexadecimal digit", {pos_, char_end(pos_)});
      // The clamp keeps long digit strings from overflowing. The clamped value is still far above
      // 0x10FFFF, so the scalar check below refuses it.
      v = std::min<std::uint64_t>(v * 16 + hex_value(peek()), 0x7FFFFFFF);
      ++pos_;
    }
    if (eof())
      return fail("incomplete escape sequence, reached end of pattern prematurely", {start, pos_});
    ++pos_;
    if (pos_ - 1 == digits) return fail("hexadecimal literal empty", {brace, pos_});
    if (!is_scalar(static_cast<std::uint32_t>(v)))
      return fail("hexadecimal literal is not a Unicode scalar value", {brace, pos_});
    return static_cast<char32_t>(v);
  }
  const std::size_t width = kind == 'x' ? 2 : kind == 'u' ? 4 : 8;
  const std::size_t digits = pos_;
  // Eight hex digits fill 32 bits exactly, so this cannot overflow.
  std::uint32_t v = 0;
  for (std::size_t k = 0; k < width; ++k) {
    if (eof())
      return fail("incomplete escape sequence, reached end of pattern prematurely", {start, pos_});
    if (!is_hex(peek())) return fail("invalid hexadecimal digit", {pos_, char_end(pos_)});
    v = v * 16 + hex_value(peek());
    ++pos_;
  }
  if (!is_scalar(v))
    return fail("hexadecimal literal is not a Unicode scalar value", {digits, pos_});
  return static_cast<char32_t>(v);
}

// Looks for a braced name after \b. When special stays false and there is no error, pos_ has not
// moved and the caller treats the escape as a plain \b.
std::expected<void, Failure> Parser::special_word_boundary(std::size_t start, Escape& e,
                                                           bool& special) {
  special = false;
  if (peek() != '{') return {};
  const std::size_t brace = pos_;
  const auto valid = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  };
  if (pos_ + 1 >= p_.size())
    return fail(
        "found either the beginning of a special word boundary or a bounded repetition on a \\b "
        "with an opening brace, but no closing brace",
        {start, p_.size()});
  // No name begins here, so the brace is left for the main loop: \b{2} is a word boundary with a
  // counted repetition.
  if (!valid(p_[pos_ + 1])) return {};
  ++pos_;
  const std::size_t name_start = pos_;
  while (!eof() && peek() != '}') {
    if (!valid(peek()))
      return fail(
          "special word boundary assertion is either unclosed or contains an invalid character",
          {brace, char_end(pos_)});
    ++pos_;
  }
  if (eof())
    return fail(
        "special word boundary assertion is either unclosed or contains an invalid character",
        {brace, pos_});
  const std::string_view name = p_.substr(name_start, pos_ - name_start);
  ++pos_;
  if (name != "start" && name != "end" && name != "start-half" && name != "end-half")
    return fail(
        "unrecognized special word boundary assertion, valid choices are: start, end, "
        "start-half or end-half",
        {brace, pos_});
  special = true;
  e.kind = Escape::Kind::Assert;
  e.text = assertion(name);
  return {};
}

// Splits the body into a name and an optional value and looks up the set. Failures go to late, so
// parsing continues with whatever set e holds.
void Parser::property(std::string_view body, bool negated, ByteSpan span, Escape& e) {
  e.kind = Escape::Kind::Property;
  e.negated = negated;
  if (!flags_.u) {
    late("Unicode not allowed here", span);
    return;
  }
  if (!body.empty() && body.front() == '^') {
    // Negations cancel in pairs: \P{^Lu} means the same as \p{Lu}. The != form below flips the
    // sign once more.
    e.negated = !e.negated;
    body.remove_prefix(1);
  }
  std::optional<std::string_view> value;
  if (const auto eq = body.find_first_of("=:"); eq != std::string_view::npos) {
    std::string_view name = body.substr(0, eq);
    if (eq > 0 && body[eq - 1] == '!' && body[eq] == '=') {
      e.negated = !e.negated;
      name.remove_suffix(1);
    }
    value = body.substr(eq + 1);
    body = name;
  }
  switch (unicode_property(body, value, e.set)) {
    case PropertyError::None:
      break;
    case PropertyError::NameNotFound:
      late("Unicode property not found", span);
      break;
    case PropertyError::ValueNotFound:
      late("Unicode property value not found", span);
      break;
  }
}

// Parses one escape, inside or outside a class. Results that depend on flags are settled with the
// flags in force here; assertions are refused inside a class.
std::expected<Escape, Failure> Parser::escape(bool in_class) {
  const std::size_t start = pos_;
  ++pos_;
  if (eof())
    return fail("incomplete escape sequence, reached end of pattern prematurely", {start, pos_});
  const auto [cp, len] = decode(pos_);
  pos_ += len;
  Escape e;
  e.span = {start, pos_};
  const auto literal = [&](char32_t v) {
    e.kind = Escape::Kind::Literal;
    e.cp = v;
    return e;
  };
  const auto assertion_escape = [&](std::string_view which) -> std::expected<Escape, Failure> {
    if (in_class) return fail("invalid escape sequence found in character class", {start, pos_});
    e.kind = Escape::Kind::Assert;
    e.text = assertion(which);
    return e;
  };
  // Covers all ten digits, so \0 is refused as well and is not read as an octal escape.
  if (cp >= '0' && cp <= '9') return fail("backreferences are not supported", {start, pos_});
  switch (cp) {
    case 'a':
      return literal(0x07);
    case 'f':
      return literal(0x0C);
    case 't':
      return literal(0x09);
    case 'n':
      return literal(0x0A);
    case 'r':
      return literal(0x0D);
    case 'v':
      return literal(0x0B);
    case 'x':
    case 'u':
    case 'U': {
      auto v = hex_escape(start, static_cast<char>(cp));
      if (!v) return std::unexpected(std::move(v.error()));
      e.span = {start, pos_};
      // With u off these values name single bytes, not characters. A class may still hold them,
      // while outside a class run turns them into an error.
      if (!flags_.u && *v >= 0x80 && *v <= 0xFF) {
        e.kind = Escape::Kind::Byte;
        e.cp = *v;
        return e;
      }
      return literal(*v);
    }
    case 'd':
    case 'D':
    case 's':
    case 'S':
    case 'w':
    case 'W':
      e.kind = Escape::Kind::Perl;
      e.perl = (cp == 'd' || cp == 'D')   ? Perl::Digit
               : (cp == 's' || cp == 'S') ? Perl::Space
                                          : Perl::Word;
      e.negated = cp == 'D' || cp == 'S' || cp == 'W';
      return e;
    case 'p':
    case 'P': {
      if (eof())
        return fail("incomplete escape sequence, reached end of pattern prematurely",
                    {start, pos_});
      std::string_view body;
      if (peek() == '{') {
        const std::size_t open = ++pos_;
        while (!eof() && peek() != '}') ++pos_;
        if (eof())
          return fail("incomplete escape sequence, reached end of pattern prematurely",
                      {start, pos_});
        body = p_.substr(open, pos_ - open);
        ++pos_;
        if (body.empty()) return fail("invalid Unicode character class", {start, pos_});
      } else {
        const std::size_t one = char_end(pos_);
        body = p_.substr(pos_, one - pos_);
        pos_ = one;
      }
      e.span = {start, pos_};
      property(body, cp == 'P', e.span, e);
      return e;
    }
    case 'b': {
      // Refused before looking for a brace, so [\b{start}] reports the escape itself and not the
      // name.
      if (in_class) return fail("invalid escape sequence found in character class", {start, pos_});
      bool special = false;
      if (auto r = special_word_boundary(start, e, special); !r)
        return std::unexpected(std::move(r.error()));
      if (special) {
        e.span = {start, pos_};
        return e;
      }
      return assertion_escape("b");
    }
    case 'B':
      return assertion_escape("B");
    case 'A':
      return assertion_escape("A");
    case 'z':
      return assertion_escape("z");
    case '<':
      return assertion_escape("start");
    case '>':
      return assertion_escape("end");
    case ' ':
      // Under x a bare space is skipped, so this is how a literal one is written. Without x the
      // escape is not recognized.
      if (flags_.x) return literal(' ');
      break;
    default:
      // Any printable ASCII character that is neither a letter nor a digit may be escaped to
      // itself. Unassigned letters fail, as does everything outside ASCII.
      if (cp < 0x80 && cp > 0x20 && cp != 0x7F &&
          !((cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z')))
        return literal(cp);
      break;
  }
  return fail("unrecognized escape sequence", {start, pos_});
}

// One operand of a class: a literal, a range, an escape, an ASCII class or a nested class.
std::expected<void, Failure> Parser::class_item(icu::UnicodeSet& acc, bool& simple,
                                                std::string& body) {
  const std::size_t at = pos_;
  if (peek() == '[') {
    // An ASCII class `[:name:]` or `[:^name:]`; anything else opens a nested class.
    if (peek(1) == ':') {
      // k looks ahead while pos_ stays put, so text that turns out not to be an ASCII class can
      // still be parsed as a nested class from its bracket.
      std::size_t k = pos_ + 2;
      bool negated = false;
      if (k < p_.size() && p_[k] == '^') {
        negated = true;
        ++k;
      }
      const std::size_t name_start = k;
      while (k < p_.size() && p_[k] >= 'a' && p_[k] <= 'z') ++k;
      if (k + 1 < p_.size() && p_[k] == ':' && p_[k + 1] == ']') {
        if (auto set = ascii_class(p_.substr(name_start, k - name_start))) {
          if (negated) {
            if (flags_.u) {
              complement_scalars(*set);
            } else {
              // Without u a class ranges over bytes, so the complement stops at 0xFF.
              set->complement(0, 0xFF);
            }
          }
          pos_ = k + 2;
          acc.addAll(*set);
          body += ranges_body(*set);
          return {};
        }
      }
    }
    bool inner_simple = true;
    std::string inner_body;
    auto set = bracket_class(inner_simple, inner_body);
    if (!set) return std::unexpected(std::move(set.error()));
    acc.addAll(*set);
    // The inner class arrives already folded and negated as a set. Flat text cannot show that, so
    // bracket must write the outer class from its set, and inner_body is dropped.
    simple = false;
    return {};
  }
  // A literal or escape, perhaps the start of a range.
  const auto atom = [&](std::optional<char32_t>& lit, Escape& esc) -> std::expected<void, Failure> {
    if (peek() == '\\') {
      auto e = escape(true);
      if (!e) return std::unexpected(std::move(e.error()));
      esc = std::move(*e);
      // Only these kinds name a single value and can bound a range. lit stays empty for \d or \p,
      // which is how the range checks below recognize them.
      if (esc.kind == Escape::Kind::Literal || esc.kind == Escape::Kind::Byte) lit = esc.cp;
      return {};
    }
    const auto [cp, len] = decode(pos_);
    esc.kind = Escape::Kind::Literal;
    esc.cp = cp;
    esc.span = {pos_, pos_ + len};
    pos_ += len;
    lit = cp;
    return {};
  };
  std::optional<char32_t> lo;
  Escape first;
  if (auto r = atom(lo, first); !r) return r;
  const auto add_escape = [&](Escape& e) {
    switch (e.kind) {
      case Escape::Kind::Perl: {
        icu::UnicodeSet s = perl_set(e.perl, flags_.u);
        if (e.negated) {
          if (flags_.u) {
            complement_scalars(s);
          } else {
            s.complement(0, 0xFF);
          }
          if (flags_.u && e.perl == Perl::Digit) {
            body += "\\P{Nd}";
          } else {
            body += ranges_body(s);
          }
        } else {
          body += perl_body(e.perl, flags_.u);
        }
        acc.addAll(s);
        break;
      }
      case Escape::Kind::Property: {
        // Negation is applied to a copy, leaving the escape's own set as it was looked up.
        icu::UnicodeSet s = e.set;
        if (e.negated) complement_scalars(s);
        body += ranges_body(s);
        acc.addAll(s);
        break;
      }
      default:
        break;
    }
  };
  // A minus sign is literal before the closing bracket, as in [a-], and belongs to the difference
  // operator when doubled. The last test is needed because peek(1) gives NUL at the end of the
  // pattern, which would pass the others.
  const bool range = peek() == '-' && peek(1) != ']' && peek(1) != '-' && pos_ + 1 < p_.size();
  if (!range) {
    if (lo) {
      // Without u, a value from 0x80 up is accepted only as a byte escape; the same value typed as
      // a character is an error.
      if (!flags_.u && *lo >= 0x80 && first.kind == Escape::Kind::Literal)
        late("Unicode not allowed here", first.span);
      acc.add(static_cast<UChar32>(*lo));
      append_escaped(body, *lo);
    } else {
      add_escape(first);
    }
    return {};
  }
  if (!lo) return fail("invalid range boundary, must be a literal", first.span);
  ++pos_;  // '-'
  std::optional<char32_t> hi;
  Escape second;
  if (auto r = atom(hi, second); !r) return r;
  if (!hi) return fail("invalid range boundary, must be a literal", second.span);
  if (*lo > *hi)
    return fail("invalid character class range, the start must be <= the end", {at, pos_});
  if (!flags_.u && ((*lo >= 0x80 && first.kind == Escape::Kind::Literal) ||
                    (*hi >= 0x80 && second.kind == Escape::Kind::Literal)))
    late("Unicode not allowed here", {at, pos_});
  acc.add(static_cast<UChar32>(*lo), static_cast<UChar32>(*hi));
  icu::UnicodeSet r(static_cast<UChar32>(*lo), static_cast<UChar32>(*hi));
  body += ranges_body(r);
  return {};
}

// Parses a class from its opening bracket and returns the resolved set, with operators, case
// folding and negation already applied. body collects the members as text, which is a faithful
// rendering only while simple stays true.
std::expected<icu::UnicodeSet, Failure> Parser::bracket_class(bool& simple, std::string& body) {
  const std::size_t open = pos_;
  // Open groups and open classes count together, and the 1 is for the class about to open.
  if (frames_.size() - 1 + class_depth_ + 1 > kNestLimit) return nest_error({open, open + 1});
  ++class_depth_;
  ++pos_;
  bool negated = false;
  if (peek() == '^') {
    negated = true;
    ++pos_;
  }
  // result holds everything left of the latest operator and acc the members read since. Operators
  // have equal rank and apply from left to right.
  icu::UnicodeSet result;
  icu::UnicodeSet acc;
  enum class Op : std::uint8_t { None, And, Minus, Xor } op = Op::None;
  bool first = true;
  const auto combine = [&] {
    switch (op) {
      case Op::None:
        result = acc;
        break;
      case Op::And:
        result.retainAll(acc);
        break;
      case Op::Minus:
        result.removeAll(acc);
        break;
      case Op::Xor: {
        // The common part is saved before the union, since afterwards it could no longer be told
        // apart.
        icu::UnicodeSet both = result;
        both.retainAll(acc);
        result.addAll(acc);
        result.removeAll(both);
        break;
      }
    }
    acc.clear();
  };
  while (true) {
    if (flags_.x) skip_space();
    if (eof()) return fail("unclosed character class", {open, open + 1});
    const char c = peek();
    // A closing bracket in first place, or right after ^, is a member: []a] holds ] and a.
    if (c == ']' && !first) {
      ++pos_;
      break;
    }
    first = false;
    if ((c == '&' || c == '-' || c == '~') && peek(1) == c) {
      // Applies the previous operator, not the one just read; the new one waits until its
      // right-hand side is complete. In [a-z&&b-y--c] the && takes effect when -- is reached.
      combine();
      op = c == '&' ? Op::And : c == '-' ? Op::Minus : Op::Xor;
      simple = false;
      pos_ += 2;
      continue;
    }
    if (auto r = class_item(acc, simple, body); !r) return std::unexpected(std::move(r.error()));
  }
  combine();
  // Only a completed class gives its level back. A failure ends the whole parse, so the count no
  // longer matters then.
  --class_depth_;
  // Folding comes before negation, so (?i)[^k] excludes both k and K. In the opposite order K
  // would still be a member, and folding would add k again.
  if (flags_.i) {
    if (flags_.u) {
      close_over_case(result);
    } else {
      icu::UnicodeSet extra;
      for (UChar32 ch = 'a'; ch <= 'z'; ++ch) {
        if (result.contains(ch)) extra.add(ch - 0x20);
        if (result.contains(ch - 0x20)) extra.add(ch);
      }
      result.addAll(extra);
    }
  }
  if (negated) {
    if (flags_.u) {
      complement_scalars(result);
    } else {
      result.complement(0, 0xFF);
    }
  }
  return result;
}

// Adds a top-level class as one leaf. The members are written as they were collected where
// possible, otherwise as the ranges of the resolved set.
std::expected<void, Failure> Parser::bracket() {
  const std::size_t open = pos_;
  bool simple = true;
  std::string body;
  // Read before bracket_class moves pos_ past the class.
  const bool negated = peek(1) == '^';
  auto set = bracket_class(simple, body);
  if (!set) return std::unexpected(std::move(set.error()));
  // Ranges are in ascending order, so the end of the last one is the highest member. (?-u)[^a]
  // reaches 0xFF this way and is refused.
  if (!flags_.u && !set->isEmpty() && set->getRangeEnd(set->getRangeCount() - 1) >= 0x80) {
    // A byte class: anything from 0x80 up stands for bytes, which need not be UTF-8.
    icu::UnicodeSet high(0x80, 0xFF);
    if (set->containsSome(high)) late("pattern can match invalid UTF-8", {open, pos_});
  }
  const auto ranges = static_cast<std::size_t>(std::max(1, set->getRangeCount()));
  // Set operators can leave nothing, as in [a&&b]. Such a class is valid and simply never matches.
  if (set->isEmpty()) {
    frames_.back().seq.push_back(leaf("(*FAIL)", kStateCost, false));
    return {};
  }
  std::string text;
  if (simple && flags_.u && !body.empty()) {
    // body lists the members before negation and folding, so both have to be written here: ^ in
    // front of it and (?i:) around the class.
    text = std::string(negated ? "[^" : "[") + body + "]";
    if (flags_.i) text = "(?i:" + text + ")";
  } else {
    // The set is already negated and folded, so neither is written again.
    text = "[" + ranges_body(*set) + "]";
  }
  frames_.back().seq.push_back(leaf(std::move(text), kStateCost * ranges));
  return {};
}

// Appends the text of a subtree. With capturing false, groups are written as non-capturing, which
// lets emit_repeat copy a subtree without creating extra group numbers.
void Parser::emit(std::uint32_t id, std::string& out, bool capturing) const {
  const Node& n = nodes_[id];
  switch (n.kind) {
    case Node::Kind::Leaf:
      out += n.text;
      return;
    case Node::Kind::Group:
      out += n.capture && capturing ? "(" : "(?:";
      emit(n.kids[0], out, capturing);
      out += ')';
      return;
    case Node::Kind::Concat:
      for (auto k : n.kids) emit(k, out, capturing);
      return;
    case Node::Kind::Alt:
      // The bar binds loosest of all, so an alternation brings its own group even at the top
      // level.
      out += "(?:";
      for (std::size_t k = 0; k < n.kids.size(); ++k) {
        if (k > 0) out += '|';
        emit(n.kids[k], out, capturing);
      }
      out += ')';
      return;
    case Node::Kind::Repeat:
      emit_repeat(n, out, capturing);
      return;
  }
}

// Writes a repeat, splitting counts that the matcher cannot take. Small counts go out directly
// with the child's captures intact.
void Parser::emit_repeat(const Node& n, std::string& out, bool capturing) const {
  const Node& child = nodes_[n.kids[0]];
  // A repeat is not an atom. For a++ the text must be (?:a+)+, because PCRE2 reads a++ as one
  // possessive quantifier.
  const bool atom =
      (child.kind == Node::Kind::Leaf && child.atom) || child.kind == Node::Kind::Group;
  const std::string lazy = n.greedy ? "" : "?";
  // Equal bounds give {3}, an open end gives {2,}, otherwise {2,5}; the lazy mark follows the
  // brace.
  const auto counted = [&](const std::string& x, std::uint32_t lo, std::uint32_t hi) {
    std::string q = x + "{" + std::to_string(lo);
    if (hi != lo) q += "," + (hi == kUnbounded ? std::string() : std::to_string(hi));
    return q + "}" + lazy;
  };
  const bool big = n.min > kMaxCount || (n.max != kUnbounded && n.max > kMaxCount);
  if (!big) {
    std::string x;
    if (!atom) x = "(?:";
    emit(n.kids[0], x, capturing);
    if (!atom) x += ')';
    if (n.min == 0 && n.max == kUnbounded) {
      out += x + "*" + lazy;
    } else if (n.min == 1 && n.max == kUnbounded) {
      out += x + "+" + lazy;
    } else if (n.min == 0 && n.max == 1) {
      out += x + "?" + lazy;
    } else {
      out += counted(x, n.min, n.max);
    }
    return;
  }
  // The matcher's counts stop at 65,535: a larger one becomes counts of counts. The copies
  // of the repeated expression capture nothing; its groups keep their numbers through
  // empty stand-ins, which take no part in a match.
  // A single item keeps no group around it: PCRE2 writes a counted group out copy by copy.
  std::string x = atom && child.kind == Node::Kind::Leaf ? std::string() : "(?:";
  emit(n.kids[0], x, false);
  if (!(atom && child.kind == Node::Kind::Leaf)) x += ')';
  // Writes exactly count copies as full blocks plus a remainder: 70000 is 1 * 65535 + 4465 and
  // comes out as (?:x{65535}){1}x{4465}. Zero writes nothing.
  const auto exact = [&](std::uint32_t count) {
    std::string s;
    const std::uint32_t q = count / kMaxCount;
    const std::uint32_t r = count % kMaxCount;
    if (q > 0) s += "(?:" + x + "{" + std::to_string(kMaxCount) + "}){" + std::to_string(q) + "}";
    if (r > 0) s += x + "{" + std::to_string(r) + "}";
    return s;
  };
  out += exact(n.min);
  if (n.max == kUnbounded) {
    out += x + "*" + lazy;
  } else if (n.max > n.min) {
    // The required copies are already written; k optional ones remain.
    const std::uint32_t k = n.max - n.min;
    if (k <= kMaxCount) {
      out += counted(x, 0, k);
    } else {
      const std::uint32_t q = k / kMaxCount;
      const std::uint32_t r = k % kMaxCount;
      const std::string chunk = "(?:" + x + "{" + std::to_string(kMaxCount) + "})";
      // With k = 200000, q is 3 and r is 3395, so this branch covers 196605 to 200000 copies.
      const std::string full = chunk + "{" + std::to_string(q) + "}" + counted(x, 0, r);
      // Covers the counts below q full blocks: for q = 3 up to 2 * 65535 + 65534 = 196604, just
      // short of where full begins. With q = 1 no block is needed.
      const std::string fewer =
          (q > 1 ? chunk + "{0," + std::to_string(q - 1) + "}" + lazy : std::string()) +
          counted(x, 0, kMaxCount - 1);
      // Branches are tried in order, so a greedy repeat offers the larger counts first and a lazy
      // one the smaller.
      out += n.greedy ? "(?:" + full + "|" + fewer + ")" : "(?:" + fewer + "|" + full + ")";
    }
  }
  if (capturing)
    for (std::size_t k = 0; k < n.captures; ++k) out += "(){0}";
}

}  // namespace

// The Parser keeps only a view of pattern, and the returned Program holds its own text, so pattern
// has to live just for this call.
std::expected<Program, Failure> translate(std::string_view pattern) {
  Parser p(pattern);
  return p.run();
}

}  // namespace morvane::library::regex
