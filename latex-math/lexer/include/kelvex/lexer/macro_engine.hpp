#pragma once
// The macro engine between the stream context and the parser: it takes the snippet's own
// \newcommand and \newenvironment definitions out of the stream, expands their uses (the
// expansion is scanned again), and resolves \iftrue, \iffalse and \ifmorvane.
//
// Expansion is bounded: a snippet may define a macro that expands to itself. Once a snippet
// has had `max_expansions` expansions or they have produced `max_tokens` tokens, the engine
// emits one error token "macro expansion limit exceeded", drops the rest of the expansion
// in progress and leaves further macro uses unexpanded.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "kelvex/lexer/lexer.hpp"
#include "kelvex/lexer/stream_context.hpp"

namespace kelvex::lexer {

enum class DefinitionKind : std::uint8_t {
  NewCommand,
  ProvideCommand,
  DeclareRobustCommand,
  NewEnvironment,
  DeclareTextCommand,
  DeclareTextCommandDefault,
  ProvideTextCommand,
  ProvideTextCommandDefault,
  AtEndOfClass,
  AtEndOfPackage,
  AtBeginDocument,
  AtEndDocument,
};

struct Declare {
  DefinitionKind kind = DefinitionKind::NewCommand;
  bool renew = false;
  bool star = false;
};

using TokenSeq = std::vector<LexItem>;

struct CmdMacro {
  std::string name;
  std::uint8_t params = 0;
  std::optional<TokenSeq> default_arg;
  TokenSeq body;
};

struct EnvMacro {
  std::string name;
  std::uint8_t params = 0;
  std::optional<TokenSeq> default_arg;
  TokenSeq begin_part;
  TokenSeq end_part;
};

using Macro =
    std::variant<Declare, std::shared_ptr<const CmdMacro>, std::shared_ptr<const EnvMacro>>;

// Macros by name, with a log of every insertion (the key, and the value it replaced).
class SnapshotMap {
 public:
  struct Undo {
    std::string key;
    std::optional<Macro> replaced;
  };
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept {
      return std::hash<std::string_view>{}(s);
    }
  };

  void insert(std::string_view name, Macro macro);
  const Macro* get(std::string_view name) const;
  std::size_t size() const { return map_.size(); }
  const std::vector<Undo>& log() const { return log_; }

 private:
  std::unordered_map<std::string, Macro, NameHash, std::equal_to<>> map_;
  std::vector<Undo> log_;
};

// The definition commands every snippet starts with; built once per process.
const SnapshotMap& default_macros();

class MacroifyStream {
 public:
  virtual ~MacroifyStream() = default;
  virtual std::optional<Macro> get_macro(std::string_view name) const = 0;
};

struct ExpansionLimits {
  std::size_t max_expansions = 10'000;
  std::size_t max_tokens = 1'000'000;
};

inline constexpr std::string_view kExpansionLimitMessage = "macro expansion limit exceeded";

enum class IfState : std::uint8_t {
  CommentBranch,
  MorvaneBranch,
  MorvaneElse,
  SkippedBranch,
  KeptBranch
};

class MacroEngine final : public TokenStream, public MacroifyStream {
 public:
  explicit MacroEngine(commands::CommandTable command_table, ExpansionLimits limits = {});

  void bump(StreamContext& ctx) override;
  std::optional<Macro> get_macro(std::string_view name) const override;
  void add_macro(std::string_view name, Macro macro);

  // Work done so far, for bounds in tests and benchmarks.
  std::size_t expansions() const { return expansions_; }
  std::size_t produced_tokens() const { return produced_; }
  bool limit_reached() const { return exhausted_; }

 private:
  const SnapshotMap& table() const { return own_ ? *own_ : *default_; }
  void trapped_by_macro(StreamContext& ctx, const LexItem& item, std::string_view name,
                        bool from_begin);
  void expand_command(StreamContext& ctx, const CmdMacro& macro);
  void expand_environment(StreamContext& ctx, const EnvMacro& macro);
  void define(StreamContext& ctx, const Declare& declare);
  std::optional<std::vector<TokenSeq>> read_macro_args(StreamContext& ctx, std::uint8_t count,
                                                       const std::optional<TokenSeq>& default_arg);
  // Pushes the parts in front of the current raw token (each part substituted with the
  // arguments unless it is marked raw), unless that would pass the limits.
  struct Part {
    const TokenSeq* tokens;
    bool substitute;
  };
  void push_expansion(StreamContext& ctx, const std::vector<TokenSeq>& args,
                      std::initializer_list<Part> parts);
  void hit_limit(StreamContext& ctx);
  void on_conditional(StreamContext& ctx, const LexItem& item);
  void on_else(StreamContext& ctx, const LexItem& item);
  void on_end_if(StreamContext& ctx, const LexItem& item);
  static void skip_false_tokens(StreamContext& ctx);

  commands::CommandTable command_table_;
  ExpansionLimits limits_;
  const SnapshotMap* default_;
  std::unique_ptr<SnapshotMap> own_;  // the private copy made on the first definition
  std::vector<std::optional<IfState>> ifs_;
  std::size_t expansions_ = 0;
  std::size_t produced_ = 0;
  bool exhausted_ = false;
};

// Marks "#1" to "#9" in a stored body as parameters.
TokenSeq process_macro_def(const TokenSeq& tokens);

// The body with each parameter replaced by its argument; "\kelvexrecurse{…}" is replaced by
// the group's contents.
TokenSeq expand_tokens(const std::vector<TokenSeq>& args, const TokenSeq& body);

}  // namespace kelvex::lexer
