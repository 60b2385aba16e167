#pragma once
// The compiled form of a syntax definition, shared by the compiler and the highlighter.

#include <oniguruma.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "morvane/highlight/highlight.hpp"

namespace morvane::highlight {

// An Oniguruma expression, freed with its owner.
struct Regex {
  OnigRegex re = nullptr;
  Regex() = default;
  Regex(const Regex&) = delete;
  Regex& operator=(const Regex&) = delete;
  ~Regex() {
    if (re != nullptr) onig_free(re);
  }
};

// An expression from its source, or Oniguruma's message.
std::expected<std::unique_ptr<Regex>, std::string> compile_regex(std::string_view source);

enum class Op : std::uint8_t { None, Push, Set, Pop, Embed };

struct Pattern {
  std::string source;              // after variables are put in
  std::shared_ptr<Regex> regex;    // null while it refers back to a push's captures
  std::size_t slot = 0;            // patterns of one expression share a slot, and searches
  bool anchored = false;           // it may hold `\G`, which matches only where a push ended
  std::vector<std::string> scope;  // the match's scopes
  std::map<int, std::vector<std::string>> captures;
  Op op = Op::None;
  std::vector<std::size_t> contexts;  // pushed or set, in order (the last on top)
  std::size_t pop = 0;                // contexts popped
  std::unique_ptr<Regex> escape;      // embed: where the embedded contexts end
  std::string escape_source;
  std::vector<std::string> embed_scope;
  std::map<int, std::vector<std::string>> escape_captures;
};

struct Context {
  std::vector<std::string> meta_scope;
  std::vector<std::string> meta_content_scope;
  bool include_prototype = true;
  std::vector<std::size_t> patterns;  // indices into Syntax::patterns, includes resolved
  // The places in `patterns` of those with an expression of their own, which one set
  // searches together, and of the pops that refer back to their push, searched alone.
  std::vector<std::size_t> in_set;
  std::vector<std::size_t> alone;
  bool by_set = false;  // it holds a long expression: its patterns are searched as one set
};

// Each context's patterns as one Oniguruma set: a search of the set finds the earliest
// place where any matches, the first in order there, trying each place once for all.
// A set holds its own copies of the expressions and keeps its matches while it is used,
// so highlighters borrow sets and give them back; compiled once, they serve later texts.
class RegexSets {
 public:
  RegexSets() = default;
  RegexSets(const RegexSets&) = delete;
  RegexSets& operator=(const RegexSets&) = delete;
  ~RegexSets();
  // A set for the context, or null when it has no pattern for one.
  OnigRegSet* borrow(const struct Syntax& syntax, std::size_t context);
  void give_back(std::size_t context, OnigRegSet* set);

 private:
  std::mutex lock_;
  std::map<std::size_t, std::vector<OnigRegSet*>> idle_;
};

struct Syntax {
  std::string name;
  std::string scope;
  std::vector<std::string> file_extensions;
  std::vector<Pattern> patterns;
  std::size_t slots = 0;  // distinct expressions among the patterns
  std::vector<Context> contexts;
  std::size_t main = 0;
  std::optional<std::size_t> prototype;
  std::unique_ptr<RegexSets> sets = std::make_unique<RegexSets>();
};

}  // namespace morvane::highlight
