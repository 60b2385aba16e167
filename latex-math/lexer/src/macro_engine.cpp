/*
 * Expands macros and resolves conditionals between the raw token stream and the parser. bump looks
 * at the current raw token and either copies it to the output or hands it to a handler for macros,
 * definitions or conditionals, which moves the raw stream on itself. Expansions go back onto the
 * pending stack, so their tokens are read again and nested macros expand in turn. The macro table,
 * the stack of open conditionals and the running expansion totals last from one bump to the next,
 * and hitting a limit turns further expansion off.
 */
#include "kelvex/lexer/macro_engine.hpp"

#include <algorithm>
#include <utility>

#include "expansion.hpp"

namespace kelvex::lexer {
namespace {

constexpr LexItem error_item(std::string_view message) {
  return LexItem{Token::of(TokenKind::Error), message};
}

bool is_open_curly(const std::optional<LexItem>& t) {
  return t && t->token == Token::open(GroupKind::Curly);
}
bool is_open_bracket(const std::optional<LexItem>& t) {
  return t && t->token == Token::open(GroupKind::Bracket);
}

enum class UpdateKind : std::uint8_t { New, Renew, Provide };

// The name is a view into the text of the token that was read; the macro record keeps its own
// string copy.
struct Definition {
  std::string_view name;
  UpdateKind update;
  Macro macro;
};

// Reads "{\name}[count][default]{body}" (and "{end}" for environments) after a definition
// command, which is the current raw token. None when the definition is malformed.
std::optional<Definition> identify_macro_update(StreamContext& ctx, const Declare& declare) {
  const bool env = declare.kind == DefinitionKind::NewEnvironment;
  ctx.next_stream();
  ctx.skip_trivia();
  if (!is_open_curly(ctx.current())) return std::nullopt;
  ctx.next_stream();
  ctx.skip_trivia();
  const auto& head = ctx.current();
  if (!head) return std::nullopt;
  std::string_view name;
  if (env) {
    if (head->token.kind != TokenKind::Word) return std::nullopt;
    name = head->text;
  } else {
    // The backslash test also turns away a well-formed "\begin{x}", which is a command token too
    // but has the bare environment name as its text.
    if (head->token.kind != TokenKind::Command || !head->text.starts_with('\\'))
      return std::nullopt;
    // Names are stored without the backslash, the same form bump uses for its lookup.
    name = head->text.substr(1);
  }
  ctx.next_stream();
  ctx.skip_trivia();
  ctx.eat_if(Token::close(GroupKind::Curly));
  if (!ctx.current()) return std::nullopt;

  std::uint8_t params = 0;
  std::optional<TokenSeq> default_arg;
  if (is_open_bracket(ctx.current())) {
    ctx.next_stream();
    ctx.skip_trivia();
    const auto count = ctx.peek_u8_opt(GroupKind::Bracket);
    // A parameter is written as "#" and one digit from 1 to 9, so a larger count could never be
    // used in a body.
    if (!count || *count > 9) return std::nullopt;
    params = *count;
    if (is_open_bracket(ctx.current())) {
      ctx.next_stream();
      default_arg = ctx.read_until_balanced(GroupKind::Bracket);
    }
  }

  // A part is either a braced group, returned without its outer braces, or one single token. For
  // "{ab}" the part is the word ab; for a bare "\x" it is that command alone.
  const auto read_part = [&ctx]() -> std::optional<TokenSeq> {
    if (is_open_curly(ctx.current())) {
      ctx.next_stream();
      return ctx.read_until_balanced(GroupKind::Curly);
    }
    if (!ctx.current()) return std::nullopt;
    TokenSeq single{*ctx.current()};
    ctx.next_stream();
    return single;
  };
  auto body = read_part();
  if (!body) return std::nullopt;

  UpdateKind update = UpdateKind::New;
  switch (declare.kind) {
    case DefinitionKind::NewCommand:
    case DefinitionKind::NewEnvironment:
      update = declare.renew ? UpdateKind::Renew : UpdateKind::New;
      break;
    case DefinitionKind::ProvideCommand:
      update = UpdateKind::Provide;
      break;
    default:
      update = UpdateKind::New;
      break;
  }

  if (env) {
    // Without this test read_part would accept any single token as the end part, so an environment
    // needs braces here.
    if (!is_open_curly(ctx.current())) return std::nullopt;
    auto end = read_part();
    if (!end) return std::nullopt;
    // Filled while still mutable, then stored as a pointer to const, so copies of the Macro can
    // share one record that no longer changes.
    auto m = std::make_shared<EnvMacro>();
    m->name = std::string(name);
    m->params = params;
    m->default_arg = std::move(default_arg);
    m->begin_part = process_macro_def(*body);
    m->end_part = process_macro_def(*end);
    return Definition{name, update, Macro{std::shared_ptr<const EnvMacro>(std::move(m))}};
  }
  auto m = std::make_shared<CmdMacro>();
  m->name = std::string(name);
  m->params = params;
  m->default_arg = std::move(default_arg);
  m->body = process_macro_def(*body);
  return Definition{name, update, Macro{std::shared_ptr<const CmdMacro>(std::move(m))}};
}

}  // namespace

MacroEngine::MacroEngine(commands::CommandTable command_table, ExpansionLimits limits)
    : command_table_(std::move(command_table)), limits_(limits), default_(&default_macros()) {}

std::optional<Macro> MacroEngine::get_macro(std::string_view name) const {
  const Macro* m = table().get(name);
  return m == nullptr ? std::nullopt : std::optional<Macro>(*m);
}

// The default table is shared and const. The first definition copies it, and later ones go into
// that copy, so an engine's definitions stay its own.
void MacroEngine::add_macro(std::string_view name, Macro macro) {
  if (!own_) own_ = std::make_unique<SnapshotMap>(*default_);
  own_->insert(name, std::move(macro));
}

void MacroEngine::bump(StreamContext& ctx) {
  // On the first call nothing has been read yet; later calls go on from the raw token the previous
  // batch stopped at.
  if (!ctx.current()) ctx.next_stream();
  auto& out = ctx.out.buffer;
  // The batch size is a threshold, not a cap: a handler may add several tokens or none in one
  // round. When handlers add none the loop goes on, so an empty buffer afterwards means that the
  // input has ended.
  while (out.size() < kRefillBatch && ctx.current()) {
    // A copy, because the handlers move the stream on and overwrite the slot that current() refers
    // to.
    const LexItem item = *ctx.current();
    if (item.token.kind == TokenKind::Command) {
      switch (item.token.command) {
        case CommandKind::Generic:
          if (item.text.starts_with('\\')) {
            trapped_by_macro(ctx, item, item.text.substr(1), false);
            continue;
          }
          break;
        case CommandKind::BeginEnv:
          // The text of a begin token is already the environment name, so no backslash is cut off.
          trapped_by_macro(ctx, item, item.text, true);
          continue;
        case CommandKind::Conditional:
          on_conditional(ctx, item);
          continue;
        case CommandKind::Else:
          on_else(ctx, item);
          continue;
        case CommandKind::EndIf:
          on_end_if(ctx, item);
          continue;
        default:
          break;
      }
    }
    out.push_back(item);
    ctx.next_stream();
  }
  std::reverse(out.begin(), out.end());
  if (out.empty()) {
    ctx.out.slot.reset();
  } else {
    ctx.out.slot = out.back();
    out.pop_back();
  }
}

// Commands and environments share one table, so the kind of record must fit the way it was called:
// with a command macro foo, "\foo" expands but "\begin{foo}" goes to the parser as it stands. The
// same holds the other way round for environment macros. After a limit was hit both kinds pass
// through unexpanded, while definitions are still read.
void MacroEngine::trapped_by_macro(StreamContext& ctx, const LexItem& item, std::string_view name,
                                   bool from_begin) {
  const auto ordinary = [&] {
    ctx.out.buffer.push_back(item);
    ctx.next_stream();
  };
  const Macro* found = table().get(name);
  if (found == nullptr) return ordinary();
  // Hold the record: a definition inside the expansion may replace the table entry.
  const Macro macro = *found;
  if (const auto* cmd = std::get_if<std::shared_ptr<const CmdMacro>>(&macro)) {
    if (from_begin || exhausted_) return ordinary();
    return expand_command(ctx, **cmd);
  }
  if (const auto* env = std::get_if<std::shared_ptr<const EnvMacro>>(&macro)) {
    if (!from_begin || exhausted_) return ordinary();
    return expand_environment(ctx, **env);
  }
  const Declare& declare = std::get<Declare>(macro);
  if (from_begin) return ordinary();
  switch (declare.kind) {
    case DefinitionKind::NewCommand:
    case DefinitionKind::ProvideCommand:
    case DefinitionKind::DeclareRobustCommand:
    case DefinitionKind::NewEnvironment:
      return define(ctx, declare);
    // The remaining declaration kinds are known names without a handler here; the parser sees them
    // as plain commands.
    default:
      return ordinary();
  }
}

void MacroEngine::define(StreamContext& ctx, const Declare& declare) {
  auto def = identify_macro_update(ctx, declare);
  if (!def) return;
  // Looked up before add_macro, since afterwards the name would be found in every case.
  const bool defined = table().get(def->name) != nullptr;
  switch (def->update) {
    case UpdateKind::New:
      // The error token goes to the output with the macro name as its text, and the new definition
      // still replaces the old one below. Renewing an unknown name likewise reports the name and
      // then defines it.
      if (defined) ctx.out.buffer.push_back(error_item(def->name));
      break;
    case UpdateKind::Renew:
      if (!defined) ctx.out.buffer.push_back(error_item(def->name));
      break;
    case UpdateKind::Provide:
      // An existing macro wins; the tokens of this definition have been consumed and leave nothing
      // in the output.
      if (defined) return;
      break;
  }
  add_macro(def->name, std::move(def->macro));
}

// Starts at the current raw token and leaves the first token after the arguments as the current
// one. A count of 0 returns at once without skipping trivia, so a space after a macro without
// parameters is kept. None means that an error token has already been put out.
std::optional<std::vector<TokenSeq>> MacroEngine::read_macro_args(
    StreamContext& ctx, std::uint8_t count, const std::optional<TokenSeq>& default_arg) {
  std::vector<TokenSeq> args;
  args.reserve(count);
  while (args.size() < count) {
    ctx.skip_trivia();
    const auto& cur = ctx.current();
    if (!cur) {
      if (args.size() + 1 == count && default_arg) {
        args.push_back(*default_arg);
        break;
      }
      ctx.out.buffer.push_back(error_item("invalid number of arguments"));
      return std::nullopt;
    }
    if (cur->token == Token::open(GroupKind::Curly)) {
      ctx.next_stream();
      args.push_back(ctx.read_until_balanced(GroupKind::Curly));
    } else if (cur->token.kind == TokenKind::Word) {
      // The recogniser joins neighbouring characters into one word, but an undelimited argument is
      // a single character. With two parameters and the word "123" the arguments are "1" and "2",
      // and "3" stays behind as the current token. The word is copied because set_current and
      // next_stream overwrite the slot that cur refers to.
      const LexItem word = *cur;
      std::size_t pos = 0;
      while (args.size() < count && pos < word.text.size()) {
        // Steps by whole UTF-8 characters, so that a multi-byte letter is not cut in two.
        const std::size_t len = char_len(word.text, pos);
        args.push_back(TokenSeq{LexItem{word.token, word.text.substr(pos, len), word.expanded}});
        pos += len;
      }
      if (pos < word.text.size()) {
        ctx.set_current(LexItem{word.token, word.text.substr(pos), word.expanded});
      } else {
        ctx.next_stream();
      }
    } else {
      args.push_back(TokenSeq{*cur});
      ctx.next_stream();
    }
  }
  return args;
}

void MacroEngine::expand_command(StreamContext& ctx, const CmdMacro& macro) {
  // Step off the command itself, so that it is neither read as its own first argument nor pushed
  // back behind the expansion.
  ctx.next_stream();
  const auto args = read_macro_args(ctx, macro.params, macro.default_arg);
  if (!args) return;
  push_expansion(ctx, *args, {{&macro.body, true}});
}

// Collects the raw tokens up to the matching end, then pushes begin part, body and end part as one
// expansion. Nested environments are only counted: in "\begin{a}\begin{b}\end{b}\end{a}" the depth
// goes to 1 and back to 0, so only the last end is compared with the macro's name.
void MacroEngine::expand_environment(StreamContext& ctx, const EnvMacro& macro) {
  ctx.next_stream();
  const auto args = read_macro_args(ctx, macro.params, macro.default_arg);
  if (!args) return;
  TokenSeq body;
  std::size_t depth = 0;
  for (const std::optional<LexItem>* cur = &ctx.current(); cur->has_value();
       cur = &ctx.next_stream()) {
    const LexItem& t = **cur;
    if (t.token == Token::cmd(CommandKind::BeginEnv)) {
      ++depth;
    } else if (t.token == Token::cmd(CommandKind::EndEnv)) {
      if (depth == 0) {
        if (t.text != macro.name) {
          ctx.out.buffer.push_back(error_item("unmatched environment"));
          return;
        }
        ctx.next_stream();
        // The body is inserted without substitution: its tokens keep their own expanded marks, so
        // those that came straight from the snippet survive the cleanup in hit_limit.
        push_expansion(ctx, *args,
                       {{&macro.begin_part, true}, {&body, false}, {&macro.end_part, true}});
        return;
      }
      --depth;
    }
    body.push_back(t);
  }
  // The input ended before the environment's "\end": the body is dropped.
}

void MacroEngine::push_expansion(StreamContext& ctx, const std::vector<TokenSeq>& args,
                                 std::initializer_list<Part> parts) {
  // The size is worked out before anything is built, so an expansion over the limit costs no
  // memory.
  std::size_t size = 0;
  for (const Part& part : parts)
    size += part.substitute ? expansion_size(args, *part.tokens) : part.tokens->size();
  // Subtracting keeps the sum from overflowing, and produced_ grows only after this test has
  // passed, so it stays within max_tokens. With a limit of 100 and 90 already produced, a size of
  // 10 is accepted and 11 is refused.
  if (expansions_ >= limits_.max_expansions || size > limits_.max_tokens - produced_)
    return hit_limit(ctx);
  ++expansions_;
  produced_ += size;
  TokenSeq expansion;
  expansion.reserve(size);
  for (const Part& part : parts) {
    if (part.substitute) {
      append_expansion(args, *part.tokens, expansion);
    } else {
      expansion.insert(expansion.end(), part.tokens->begin(), part.tokens->end());
    }
  }
  auto& stack = ctx.pending.buffer;
  // The current token follows the expansion in reading order, so it must lie beneath it. For the
  // expansion "a b" with c as current token the stack becomes c, b, a, and next_stream takes a. An
  // empty expansion simply gets c back.
  if (ctx.current()) stack.push_back(*ctx.current());
  stack.insert(stack.end(), expansion.rbegin(), expansion.rend());
  ctx.next_stream();
}

void MacroEngine::hit_limit(StreamContext& ctx) {
  exhausted_ = true;
  ctx.out.buffer.push_back(error_item(kExpansionLimitMessage));
  // Only tokens an expansion made are dropped; tokens of the snippet waiting on the stack
  // (pushed back, or the body of an environment) stay.
  std::erase_if(ctx.pending.buffer, [](const LexItem& t) { return t.expanded; });
  // The current token sits in the slot, not on the stack, so the erase above does not reach it.
  // One step is enough, as no expanded token is left on the stack.
  if (ctx.current() && ctx.current()->expanded) ctx.next_stream();
}

// Pushes one entry for each conditional, so that a later "\fi" pops the one it belongs to. A test
// that is not decided here gets an empty entry, which lets its "\else" and "\fi" through to the
// parser. "\iftrue" is dropped from the output, and so are its "\else" and "\fi".
void MacroEngine::on_conditional(StreamContext& ctx, const LexItem& item) {
  ctx.next_stream();
  switch (item.token.if_kind) {
    case IfKind::IfMorvane:
      ctx.out.buffer.push_back(item);
      ifs_.push_back(IfState::MorvaneBranch);
      break;
    case IfKind::IfFalse:
      ctx.out.buffer.push_back(item);
      ifs_.push_back(IfState::CommentBranch);
      break;
    case IfKind::IfTrue:
      ifs_.push_back(IfState::KeptBranch);
      break;
    default:
      ctx.out.buffer.push_back(item);
      ifs_.push_back(std::nullopt);
      break;
  }
}

void MacroEngine::on_else(StreamContext& ctx, const LexItem& item) {
  ctx.next_stream();
  // Covers both an "\else" outside any conditional and one whose test was left undecided.
  if (ifs_.empty() || !ifs_.back()) {
    ctx.out.buffer.push_back(item);
    return;
  }
  IfState& top = *ifs_.back();
  switch (top) {
    case IfState::CommentBranch:
      // "\iffalse A \else B \fi" is put out as "\iffalse A \fi B": the made-up "\fi" ends the
      // first branch, and the real one is swallowed by on_end_if because the state is now
      // KeptBranch.
      top = IfState::KeptBranch;
      // Closes the parser's block comment before the else branch.
      ctx.out.buffer.push_back(LexItem{Token::cmd(CommandKind::EndIf), "\\fi"});
      break;
    case IfState::MorvaneBranch:
      // The parser gets only the first branch. The "\else" and what follows it are dropped, and
      // the "\fi" where skipping stops is still put out, since this state is not one that
      // on_end_if swallows.
      top = IfState::MorvaneElse;
      skip_false_tokens(ctx);
      break;
    case IfState::MorvaneElse:
      top = IfState::MorvaneBranch;
      break;
    case IfState::SkippedBranch:
      top = IfState::KeptBranch;
      break;
    case IfState::KeptBranch:
      top = IfState::SkippedBranch;
      skip_false_tokens(ctx);
      break;
  }
}

void MacroEngine::on_end_if(StreamContext& ctx, const LexItem& item) {
  ctx.next_stream();
  std::optional<IfState> popped;
  if (!ifs_.empty()) {
    popped = ifs_.back();
    ifs_.pop_back();
  }
  // An empty popped value equals neither state, so a "\fi" without an open conditional and one of
  // an undecided test are both passed on.
  if (popped == IfState::SkippedBranch || popped == IfState::KeptBranch) return;
  ctx.out.buffer.push_back(item);
}

// Stops on the matching "\else" or "\fi" without consuming it, so that bump handles that token and
// updates the state. Nested conditionals are counted, and an "\else" inside one is ignored. The
// tokens are raw: macros met on the way are not expanded, so a "\fi" that exists only in a macro
// body does not end the skipping.
void MacroEngine::skip_false_tokens(StreamContext& ctx) {
  std::size_t depth = 0;
  for (const std::optional<LexItem>* cur = &ctx.current(); cur->has_value();
       cur = &ctx.next_stream()) {
    const Token& t = (**cur).token;
    if (t.kind != TokenKind::Command) continue;
    if (t.command == CommandKind::Conditional) {
      ++depth;
    } else if (t.command == CommandKind::EndIf || t.command == CommandKind::Else) {
      if (depth == 0) return;
      if (t.command == CommandKind::EndIf) --depth;
    }
  }
}

}  // namespace kelvex::lexer
