/*
 * Does the bookkeeping around an evaluation: binding names, tracing inspected values, counting
 * steps and building diagnostics. A `StepBudget` installs itself as the thread's current budget,
 * and `Vm::step` charges that one, throwing `Stopped` when it is spent or the host has cancelled.
 * Both ways of binding report through `before_binding` before the value moves into the innermost
 * scope. Traced values and warnings go to the engine's sink, while errors are returned as
 * `Diagnostics` for the caller to pass on.
 */
#include "vm.hpp"

#include <atomic>

#include "morvane/library/foundations/styles.hpp"

namespace morvane::eval {

namespace {

thread_local StepBudget* t_budget = nullptr;
// Shared by all threads; relaxed order is enough for a plain count that orders no other data.
std::atomic<std::uint64_t> g_body_evaluations{0};

}  // namespace

struct StepAccess {
  static StepBudget*& current() { return t_budget; }
  // Counts first and compares after: with a budget of 3, steps one to three pass and the fourth
  // fails, leaving `taken_` at 4.
  static bool spend(StepBudget& b) { return ++b.taken_ > b.budget_; }
};

// Budgets nest like scopes on one thread: an inner one hides the outer, which is charged nothing
// until the inner is destroyed. They have to be destroyed in reverse order, on the thread that
// made them.
StepBudget::StepBudget(std::uint64_t steps) : budget_(steps), outer_(t_budget) { t_budget = this; }
StepBudget::~StepBudget() { t_budget = outer_; }

StepBudget* current_budget() { return StepAccess::current(); }
void set_current_budget(StepBudget* b) { StepAccess::current() = b; }

void count_body_evaluation() { g_body_evaluations.fetch_add(1, std::memory_order_relaxed); }
std::uint64_t body_evaluations() { return g_body_evaluations.load(std::memory_order_relaxed); }

Vm::Vm(Engine engine_, const memo::Tracked<library::Context>& context_, Scopes scopes_, Span target)
    : engine(std::move(engine_)), context(context_), scopes(std::move(scopes_)) {
  if (const auto id = target.id()) inspected = library::traced_get(engine.traced, *id);
}

namespace {

// What binding a name reports before the binding is made: the value, when its place is
// the one inspected, and a warning for a name that is to become a keyword.
void before_binding(Vm& vm, std::string_view name, Span span, const Value& value) {
  if (vm.inspected && *vm.inspected == span) vm.trace(value);
  if (name == "is") {
    warn_at(
        vm.engine, span,
        "`is` will likely become a keyword in future versions and will not be allowed as an identifier",
        {"rename this variable to avoid future errors", "try `is_` instead"});
  }
}

}  // namespace

void Vm::bind(ast::Ident ident, Value value) {
  const Span span = ident.to_untyped().span();
  const std::string_view name = ident.as_str();
  before_binding(*this, name, span, value);
  scopes.top().bind_value(name, std::move(value), span);
}

void Vm::bind_copy(ast::Ident ident, Binding&& binding) {
  const Span span = ident.to_untyped().span();
  before_binding(*this, ident.as_str(), span, binding.value);
  scopes.top().bind(std::string(ident.as_str()), std::move(binding));
}

void Vm::trace(Value value) {
  std::optional<library::Styles> styles;
  // When the context cannot give styles, the value is still recorded, with no styles beside it.
  if (auto chain = library::context_styles(context); chain && *chain != nullptr)
    styles = (*chain)->to_map();
  library::sink_value(engine.sink, std::move(value), std::move(styles));
}

void Vm::step() {
  // Checked before the budget, so a cancelled step is not charged.
  if (const std::atomic<bool>* cancel = engine.world.untracked().cancellation();
      cancel != nullptr && cancel->load(std::memory_order_relaxed)) {
    throw Stopped{SharedString("compilation was cancelled")};
  }
  if (StepBudget* b = t_budget; b != nullptr && StepAccess::spend(*b)) {
    throw Stopped{SharedString("evaluation exceeded its step budget")};
  }
}

Diagnostics error_at(Span span, std::string_view message) {
  return Diagnostics({SourceDiagnostic::error(span, SharedString(message))});
}

Diagnostics error_at(Span span, HintedString message) { return library::at_span(message, span); }

void warn_at(Engine& engine, Span span, std::string_view message,
             std::initializer_list<std::string_view> hints) {
  auto w = SourceDiagnostic::warning(span, SharedString(message));
  for (auto h : hints) w.hint(SharedString(h));
  engine.sink_warn(std::move(w));
}

// Only a bare identifier can earn the hint; a callee such as `m.f` leaves the failure unchanged.
void hint_if_shadowed_std(const Vm& vm, ast::Expr callee, HintedString& failure) {
  const auto ident = callee.as<ast::Ident>();
  if (!ident || !vm.scopes.check_std_shadowed(ident->as_str())) return;
  failure.push_hint(SharedString("use `std." + std::string(ident->as_str()) +
                                 "` to access the shadowed standard library function"));
}

Diagnostics forbidden(const FlowEvent& event) {
  switch (event.kind) {
    case FlowEvent::Kind::Break:
      return error_at(event.span, "cannot break outside of loop");
    case FlowEvent::Kind::Continue:
      return error_at(event.span, "cannot continue outside of loop");
    case FlowEvent::Kind::Return:
      break;
  }
  return error_at(event.span, "cannot return outside of function");
}

}  // namespace morvane::eval
