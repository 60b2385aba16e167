#pragma once
// The evaluator's machine and the declarations its files share. A `Vm` is one
// evaluation of a file, a text or a closure body on one thread.

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "morvane/eval/eval.hpp"
#include "morvane/library/foundations/recipe.hpp"
#include "morvane/library/foundations/scope.hpp"
#include "morvane/library/foundations/styles_list.hpp"
#include "morvane/syntax/ast.hpp"

namespace morvane::eval {

using library::Args;
using library::Array;
using library::Binding;
using library::Content;
using library::Diagnostics;
using library::Dict;
using library::Engine;
using library::Func;
using library::HintedString;
using library::Scope;
using library::Scopes;
using library::SourceDiagnostic;
using library::SourceResult;
using library::Span;
using library::Str;
using library::Value;
using utils::SharedString;
namespace ast = syntax::ast;

// A break, continue or return on its way to the loop or call that takes it.
struct FlowEvent {
  enum class Kind { Break, Continue, Return };
  Kind kind = Kind::Break;
  Span span;
  std::optional<Value> value;  // a return's value
  bool conditional = false;    // a return that passed out of a conditional or loop
};
// The error of an event that reached the end of a file, text or function body.
Diagnostics forbidden(const FlowEvent& event);

class Vm {
 public:
  Vm(Engine engine, const memo::Tracked<library::Context>& context, Scopes scopes, Span target);

  // Binds in the innermost scope, tracing the value when the identifier is inspected.
  void bind(ast::Ident ident, Value value);
  // Binds a copy of another scope's binding, its place and notices kept.
  void bind_copy(ast::Ident ident, Binding&& binding);
  void trace(Value value);
  // One unit of work: fails the evaluation when the host cancelled it or the thread's
  // step budget is spent (thrown, so that no memoised result keeps the failure).
  void step();

  Engine engine;
  memo::Tracked<library::Context> context;
  Scopes scopes;
  std::optional<FlowEvent> flow;
  std::optional<Span> inspected;
};

// Thrown by `Vm::step`; the outermost entry turns it into one error.
struct Stopped {
  SharedString message;
};

Diagnostics error_at(Span span, std::string_view message);
Diagnostics error_at(Span span, HintedString message);
inline Diagnostics error_at(Span span, const char* message) {
  return error_at(span, std::string_view(message));
}
inline Diagnostics error_at(Span span, const std::string& message) {
  return error_at(span, std::string_view(message));
}
void warn_at(Engine& engine, Span span, std::string_view message,
             std::initializer_list<std::string_view> hints = {});
// The hint a failing callee gets when it shadows the standard library's definition.
void hint_if_shadowed_std(const Vm& vm, ast::Expr callee, HintedString& failure);

using MarkupIter = decltype(std::declval<ast::Markup>().exprs().begin());
using CodeIter = decltype(std::declval<ast::Code>().exprs().begin());

// Code and expressions.
SourceResult<Value> eval_expr(Vm& vm, ast::Expr expr);
SourceResult<Value> eval_code(Vm& vm, ast::Code code);
SourceResult<Content> eval_markup(Vm& vm, ast::Markup markup);
SourceResult<Content> eval_markup_block(Vm& vm, ast::ContentBlock block);
// Strong, emphasis, headings, list items, raw text, links, references and smart quotes.
SourceResult<Value> eval_markup_node(Vm& vm, ast::Expr expr);
// Imports (none) and includes (the file's content).
SourceResult<Value> eval_import(Vm& vm, ast::ModuleImport node);
SourceResult<Value> eval_include(Vm& vm, ast::ModuleInclude node);
// Set and show rules.
SourceResult<library::Styles> eval_set_rule(Vm& vm, ast::SetRule rule);
SourceResult<library::Recipe> eval_show_rule(Vm& vm, ast::ShowRule rule);
using Rule = std::variant<library::Styles, library::Recipe>;

// The rest of a block after a run of rules, with the rules applied so far kept innermost
// first: adding one is a push, and the whole run becomes one style list when the rest is
// taken, so n rules in a row cost n entries moved once, not n^2 copied.
class PendingRules {
 public:
  explicit PendingRules(Content base) : base_(std::move(base)) {}
  // `rule` applies outside the rules added before it.
  SourceResult<void> apply(Vm& vm, Rule rule);
  Content take();

 private:
  Content base_;
  std::vector<library::Style> reversed_;
};

// Evaluates an expression for its place in a sequence: labels and content alike.
Value eval_numeric(ast::Numeric numeric);

// Control flow.
SourceResult<Value> eval_conditional(Vm& vm, ast::Conditional node);
SourceResult<Value> eval_while(Vm& vm, ast::WhileLoop node);
SourceResult<Value> eval_for(Vm& vm, ast::ForLoop node);
SourceResult<Value> eval_return(Vm& vm, ast::FuncReturn node);

// Bindings.
SourceResult<Value> eval_let(Vm& vm, ast::LetBinding node);
SourceResult<Value> eval_destruct_assign(Vm& vm, ast::DestructAssignment node);
// Binds the pattern's identifiers to the value.
SourceResult<void> destructure(Vm& vm, ast::Pattern pattern, Value value);

// Places and fields.
SourceResult<Value*> access(Vm& vm, ast::Expr expr);
SourceResult<Value*> access_place(Vm& vm, ast::Expr expr);
SourceResult<Dict*> access_dict(Vm& vm, ast::FieldAccess node);
SourceResult<Value> eval_field_access(Vm& vm, ast::FieldAccess node);
SourceResult<Value> call_method_mut(Value& target, std::string_view method, Args args, Span span);
bool is_mutating_method(std::string_view name);
bool is_dict_mutating_method(std::string_view name);
std::string missing_method(std::string_view type, std::string_view method);

// Calls.
SourceResult<Value> eval_call(Vm& vm, ast::FuncCall node);
// A named argument's or a dictionary entry's name and value, as `Named::name` and
// `Named::expr` give them, from one read of its children: every such pair a document
// holds comes through here.
struct NamedParts {
  std::string_view name;
  ast::Expr expr;
};
NamedParts named_parts(ast::Named named);
// What `target.field` stands for as a callee: a method of the target's type or element
// (the target goes first), a function the field holds, or a value that is no function.
struct FieldCallee {
  enum class Kind { Method, Plain, NotCallable };
  Kind kind;
  Func func;
  Value target;
  // Set for NotCallable only: a message is an allocation, and every call through a
  // field (`calc.rem(..)`) builds a callee.
  std::optional<HintedString> failure;
};
SourceResult<FieldCallee> eval_field_callee(Vm& vm, const syntax::SyntaxNode& access,
                                            std::string_view name, Span field_span, Value target,
                                            bool in_math);
SourceResult<Args> eval_args(Vm& vm, ast::Args node);
SourceResult<Value> call_func(Vm& vm, const Func& f, Args args, Span span);

// Math: the math node kinds of the dispatcher.
SourceResult<Value> eval_math_node(Vm& vm, ast::Expr expr);
// The one space element every space of markup and math shares.
const Content& shared_space();

// Closures.
SourceResult<Value> eval_closure_expr(Vm& vm, ast::Closure node);
Content eval_contextual(Vm& vm, ast::Contextual node);
SourceResult<Value> eval_closure(Engine& engine, const memo::Tracked<library::Context>& context,
                                 const Func& f, const library::ClosureRepr& closure, Args args);
// The same call without a cache entry.
SourceResult<Value> eval_closure_uncached(Engine& engine,
                                          const memo::Tracked<library::Context>& context,
                                          const Func& f, const library::ClosureRepr& closure,
                                          Args args);

// Counted by the entries for tests of memoisation.
void count_body_evaluation();

}  // namespace morvane::eval
