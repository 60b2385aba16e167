// `eval`, `assert` with `assert.eq` and `assert.ne`, and `panic`. Argument errors come
// first, in parameter order, then leftovers; only then does the body run.

#include "method_support.hpp"
#include "morvane/library/foundations/call.hpp"
#include "morvane/library/foundations/ops.hpp"
#include "morvane/library/foundations/repr.hpp"
#include "morvane/library/foundations/sys.hpp"

namespace morvane::library {
namespace {

using namespace methods;
using K = Value::Kind;

// This list serves twice, as the description of the parameter and as the wording of the error in
// to_mode, so a new mode has to be added to both functions.
CastInfo mode_info() {
  return CastInfo::of_value(Value(Str{SharedString("markup")}), "Evaluates as markup.") +
         CastInfo::of_value(Value(Str{SharedString("math")}), "Evaluates as math.") +
         CastInfo::of_value(Value(Str{SharedString("code")}), "Evaluates as code.");
}

HintedStrResult<syntax::SyntaxMode> to_mode(const Value& v) {
  if (const Str* s = v.get_if<Str>()) {
    if (s->text.view() == "markup") return syntax::SyntaxMode::Markup;
    if (s->text.view() == "math") return syntax::SyntaxMode::Math;
    if (s->text.view() == "code") return syntax::SyntaxMode::Code;
  }
  return std::unexpected(mode_info().error(v));
}

SourceResult<Value> eval_call(Engine& engine, Args& args) {
  // The source is taken as a whole argument, not just as a converted value, because its span is
  // needed again below: it marks each binding made from the scope dictionary and is handed to the
  // evaluator.
  auto source = args_detail::take_positional(args);
  if (!source) return std::unexpected(Diagnostics({args.missing_argument("source")}));
  auto text = Cast<Str>::from(source->value);
  if (!text) return std::unexpected(args_detail::cast_failure(*source, std::move(text.error())));
  // Has to agree with the default that eval_params reports for this parameter, as the table is not
  // read here.
  syntax::SyntaxMode mode = syntax::SyntaxMode::Code;
  if (auto mode_arg = args_detail::take_named(args, "mode")) {
    auto m = to_mode(mode_arg->value);
    if (!m) return std::unexpected(args_detail::cast_failure(*mode_arg, std::move(m.error())));
    mode = *m;
  }
  MORVANE_TRY(dict, named<Dict>(args, "scope"));
  MORVANE_CHECK(finish(args));
  Scope scope;
  // An absent argument and a dictionary without storage both leave the scope empty.
  if (dict && dict->p) {
    for (const auto& [key, value] : dict->p->entries)
      scope.bind(key.str(), Binding(value, source->value_span));
  }
  // The evaluator is reached through a table of routines whose entry can be null. That case
  // becomes an error at the call rather than a jump through a null pointer, and it is reported
  // only after the arguments have been checked.
  const auto eval_string = routines().eval_string;
  if (eval_string == nullptr)
    return std::unexpected(message_at(SharedString("cannot evaluate text here"), args.span()));
  return eval_string(engine, text->text.view(), source->value_span, mode, std::move(scope));
}
// Describes the parameters but does not parse them: eval_call takes its arguments by position and
// name itself, so a renamed or added parameter has to be changed in both places. The plus sign
// before each lambda turns it into a plain function pointer.
const ParamInfo eval_params[] = {
    ParamInfo{"source", "The text to evaluate.", &kind_info<K::Str>, nullptr, true, false, false,
              true},
    ParamInfo{"mode", "How the text is read.", &mode_info,
              +[]() -> std::optional<Value> { return Value(Str{SharedString("code")}); }, false,
              true, false, false},
    ParamInfo{"scope", "Definitions the text can use.", &kind_info<K::Dict>,
              +[]() -> std::optional<Value> { return Value(Dict{}); }, false, true, false, false},
};
const NativeFuncData eval_rec{"eval",
                              "Evaluate",
                              "Evaluates a string as code, markup or math.",
                              {},
                              std::span<const ParamInfo>(eval_params),
                              &any_info,
                              eval_call};

// Keeps an absent message apart from an empty one. Nothing given yields an empty optional, while
// an empty string is still a message and ends in "assertion failed: " with no text after the
// colon.
SourceResult<std::optional<std::string>> message_of(Args& args) {
  MORVANE_TRY(m, named<Str>(args, "message"));
  if (!m) return std::optional<std::string>();
  return std::optional<std::string>(std::string(m->text.view()));
}

SourceResult<Value> assert_call(Engine&, Args& args) {
  MORVANE_TRY(condition, expect<bool>(args, "condition"));
  MORVANE_TRY(message, message_of(args));
  MORVANE_CHECK(finish(args));
  // Tested only after the message and the leftovers have been read, so a stray argument is an
  // error even when the assertion holds.
  if (condition) return Value();
  return std::unexpected(message_at(
      SharedString(message ? "assertion failed: " + *message : std::string("assertion failed")),
      args.span()));
}

// Both comparisons share their wrapper; `want_equal` tells which one fails.
SourceResult<Value> compare_call(Args& args, bool want_equal) {
  MORVANE_TRY(left, expect<Value>(args, "left"));
  MORVANE_TRY(right, expect<Value>(args, "right"));
  MORVANE_TRY(message, message_of(args));
  MORVANE_CHECK(finish(args));
  // One test covers both functions. For two equal values it returns when want_equal is true and
  // goes on to the error when it is false; for unequal values it is the other way round.
  if (ops::equal(left, right) == want_equal) return Value();
  const std::string prefix =
      want_equal ? "equality assertion failed: " : "inequality assertion failed: ";
  // A message from the caller replaces the part that shows the two values; the prefix stays in
  // either case.
  std::string text = message
                         ? prefix + *message
                         : prefix + "value " + repr(left) +
                               (want_equal ? " was not equal to " : " was equal to ") + repr(right);
  return std::unexpected(message_at(SharedString(std::move(text)), args.span()));
}

// The record needs a function with the engine and the arguments as its parameters, so these two
// fix the flag that compare_call takes instead.
SourceResult<Value> assert_eq_call(Engine&, Args& args) { return compare_call(args, true); }
SourceResult<Value> assert_ne_call(Engine&, Args& args) { return compare_call(args, false); }

const ParamInfo assert_params[] = {
    ParamInfo{"condition", "Whether the assertion holds.", &kind_info<K::Bool>, nullptr, true,
              false, false, true},
    ParamInfo{"message", "Said when it fails.", &kind_info<K::Str>, nullptr, false, true, false,
              false},
};
const ParamInfo compare_params[] = {
    ParamInfo{"left", "The first value.", &any_info, nullptr, true, false, false, true},
    ParamInfo{"right", "The second value.", &any_info, nullptr, true, false, false, true},
    ParamInfo{"message", "Said when it fails.", &kind_info<K::Str>, nullptr, false, true, false,
              false},
};
// Named without its parent, because it is reached through the scope of `assert`, which
// assert_scope fills.
const NativeFuncData assert_eq_rec{"eq",
                                   "Assert Equal",
                                   "Fails when two values are not equal.",
                                   {},
                                   std::span<const ParamInfo>(compare_params),
                                   &kind_info<K::None>,
                                   assert_eq_call};
const NativeFuncData assert_ne_rec{"ne",
                                   "Assert Not Equal",
                                   "Fails when two values are equal.",
                                   {},
                                   std::span<const ParamInfo>(compare_params),
                                   &kind_info<K::None>,
                                   assert_ne_call};

// The record of `assert` stores this function rather than a finished scope, so the members are put
// together when the scope is asked for.
Scope assert_scope() {
  Scope s = Scope::deduplicating();
  s.define_func_with_data(assert_eq_rec);
  s.define_func_with_data(assert_ne_rec);
  return s;
}
const NativeFuncData assert_rec{"assert",
                                "Assert",
                                "Fails when a condition is false.",
                                {},
                                std::span<const ParamInfo>(assert_params),
                                &kind_info<K::None>,
                                assert_call,
                                &assert_scope};

// Strings go in as their text, every other value as its representation.
SourceResult<Value> panic_call(Engine&, Args& args) {
  MORVANE_TRY(values, all<Value>(args));
  MORVANE_CHECK(finish(args));
  std::string text = "panicked";
  for (std::size_t i = 0; i < values.size(); ++i) {
    // The first value brings the introduction and later ones a comma: the strings "a" and "b" give
    // "panicked with: a, b". With no values the loop does not run and the text stays "panicked".
    text += i == 0 ? " with: " : ", ";
    if (const Str* s = values[i].get_if<Str>()) {
      text += s->text.view();
    } else {
      text += repr(values[i]);
    }
  }
  return std::unexpected(message_at(SharedString(std::move(text)), args.span()));
}
const ParamInfo panic_params[] = {
    ParamInfo{"values", "Shown in the message.", &any_info, nullptr, true, false, true, true},
};
const char* const panic_keywords[] = {"error"};
// A call to panic has no result to describe, so its return type is an empty description.
CastInfo never_info() { return CastInfo(); }
const NativeFuncData panic_rec{"panic",
                               "Panic",
                               "Fails with a message made of the values given.",
                               std::span<const char* const>(panic_keywords),
                               std::span<const ParamInfo>(panic_params),
                               &never_info,
                               panic_call};

}  // namespace

// The records are local to this source file, and these functions are how other code reaches them.
// The records have static storage, so the references stay valid while the program runs.
const NativeFuncData& eval_function() { return eval_rec; }
const NativeFuncData& assert_function() { return assert_rec; }
const NativeFuncData& assert_eq_function() { return assert_eq_rec; }
const NativeFuncData& assert_ne_function() { return assert_ne_rec; }
const NativeFuncData& panic_function() { return panic_rec; }

}  // namespace morvane::library
