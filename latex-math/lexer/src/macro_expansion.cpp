// Macro tables, parameters and substitution.

#include <utility>

#include "expansion.hpp"

namespace kelvex::lexer {

// Each insert also logs how to undo it: an empty value for a name that was new, or the value that
// was replaced.
void SnapshotMap::insert(std::string_view name, Macro macro) {
  auto it = map_.find(name);
  if (it == map_.end()) {
    map_.emplace(std::string(name), std::move(macro));
    log_.push_back(Undo{std::string(name), std::nullopt});
  } else {
    // The old value must be moved to the log before the next line overwrites it.
    log_.push_back(Undo{std::string(name), std::move(it->second)});
    it->second = std::move(macro);
  }
}

// The pointer leads into the table, so a later insert of the same name changes what it points to;
// keep a copy of the record across definitions.
const Macro* SnapshotMap::get(std::string_view name) const {
  const auto it = map_.find(name);
  return it == map_.end() ? nullptr : &it->second;
}

const SnapshotMap& default_macros() {
  static const SnapshotMap table = [] {
    using K = DefinitionKind;
    // The first flag is true for the renewing forms and the second for the starred ones. Starred
    // names need rows of their own, because the recogniser can make the star part of the command
    // name.
    const std::pair<std::string_view, Declare> rows[] = {
        {"newcommand", {K::NewCommand, false, false}},
        {"newcommand*", {K::NewCommand, false, true}},
        {"renewcommand", {K::NewCommand, true, false}},
        {"renewcommand*", {K::NewCommand, true, true}},
        {"providecommand", {K::ProvideCommand, false, false}},
        {"providecommand*", {K::ProvideCommand, false, true}},
        {"DeclareRobustCommand", {K::DeclareRobustCommand, false, false}},
        {"DeclareRobustCommand*", {K::DeclareRobustCommand, false, true}},
        {"DeclareTextCommand", {K::DeclareTextCommand}},
        {"DeclareTextCommandDefault", {K::DeclareTextCommandDefault}},
        {"ProvideTextCommand", {K::ProvideTextCommand}},
        {"ProvideTextCommandDefault", {K::ProvideTextCommandDefault}},
        {"newenvironment", {K::NewEnvironment, false, false}},
        {"newenvironment*", {K::NewEnvironment, false, true}},
        {"renewenvironment", {K::NewEnvironment, true, false}},
        {"renewenvironment*", {K::NewEnvironment, true, true}},
        {"AtEndOfClass", {K::AtEndOfClass}},
        {"AtEndOfPackage", {K::AtEndOfPackage}},
        {"AtBeginDocument", {K::AtBeginDocument}},
        {"AtEndDocument", {K::AtEndDocument}},
    };
    SnapshotMap map;
    for (const auto& [name, declare] : rows) map.insert(name, declare);
    return map;
  }();
  return table;
}

// Turns "#" followed by a digit from 1 to 9 into one MacroArg token. The recogniser reads "12" as
// a single word, so "#12" becomes argument 1 followed by the word "2". A "#" at the end, or before
// anything else such as "0", stays an ordinary token.
TokenSeq process_macro_def(const TokenSeq& tokens) {
  TokenSeq out;
  out.reserve(tokens.size());
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const LexItem& t = tokens[i];
    if (t.token.kind == TokenKind::Hash && i + 1 < tokens.size()) {
      const LexItem& next = tokens[i + 1];
      if (next.token.kind == TokenKind::Word && !next.text.empty() && next.text[0] >= '1' &&
          next.text[0] <= '9') {
        out.push_back(LexItem{Token::macro_arg(static_cast<std::uint8_t>(next.text[0] - '0')),
                              t.text.substr(0, 1), t.expanded});
        if (next.text.size() > 1)
          out.push_back(LexItem{next.token, next.text.substr(1), next.expanded});
        ++i;
        continue;
      }
    }
    out.push_back(t);
  }
  return out;
}

namespace {

// One walk for both the size of an expansion and the expansion itself, so that the limits
// are checked before anything is allocated.
template <typename Sink>
void walk_expansion(const std::vector<TokenSeq>& args, const TokenSeq& body, Sink&& sink) {
  // An argument goes to the sink whole and is not searched for parameters again. A number beyond
  // the arguments given, such as "#3" with two of them, produces nothing.
  const auto copy = [&](const LexItem& t) {
    if (t.token.kind == TokenKind::MacroArg) {
      const std::size_t n = t.token.arg;
      if (n >= 1 && n <= args.size()) sink(args[n - 1]);
    } else {
      sink(t);
    }
  };
  for (std::size_t i = 0; i < body.size(); ++i) {
    const LexItem& t = body[i];
    // The marker command itself is left out and its group loses the outer braces:
    // "\kelvexrecurse{a{b}c}" gives "a{b}c". Parameters inside are still replaced. Without a
    // group, only the next token after trivia is copied.
    if (t.token == Token::cmd(CommandKind::Generic) && t.text == "\\kelvexrecurse") {
      ++i;
      while (i < body.size() && body[i].token.is_trivia()) ++i;
      if (i >= body.size()) break;
      if (body[i].token != Token::open(GroupKind::Curly)) {
        copy(body[i]);
        continue;
      }
      std::size_t depth = 0;
      for (++i; i < body.size(); ++i) {
        const Token& k = body[i].token;
        if (k == Token::close(GroupKind::Curly)) {
          if (depth == 0) break;
          --depth;
        } else if (k == Token::open(GroupKind::Curly)) {
          ++depth;
        }
        copy(body[i]);
      }
      continue;
    }
    copy(t);
  }
}

// Has to count exactly what Appender adds, because push_expansion checks the limits and reserves
// memory by this number.
struct Counter {
  std::size_t n = 0;
  void operator()(const LexItem&) { ++n; }
  void operator()(const TokenSeq& seq) { n += seq.size(); }
};

// Marks arguments as expanded too, even those written in the snippet, so hit_limit drops them
// together with the rest of the expansion.
struct Appender {
  TokenSeq& out;
  void operator()(const LexItem& t) { out.push_back(LexItem{t.token, t.text, true}); }
  void operator()(const TokenSeq& seq) {
    for (const LexItem& t : seq) out.push_back(LexItem{t.token, t.text, true});
  }
};

}  // namespace

std::size_t expansion_size(const std::vector<TokenSeq>& args, const TokenSeq& body) {
  Counter c;
  // Passed as an lvalue, so the walk counts into c itself and not into a copy.
  walk_expansion(args, body, c);
  return c.n;
}

void append_expansion(const std::vector<TokenSeq>& args, const TokenSeq& body, TokenSeq& out) {
  walk_expansion(args, body, Appender{out});
}

TokenSeq expand_tokens(const std::vector<TokenSeq>& args, const TokenSeq& body) {
  TokenSeq out;
  out.reserve(expansion_size(args, body));
  append_expansion(args, body, out);
  return out;
}

}  // namespace kelvex::lexer
