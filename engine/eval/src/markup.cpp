// Markup: the expressions of a text-mode node collected into one sequence.

#include "morvane/library/foundations/content_ops.hpp"
#include "morvane/library/foundations/label.hpp"
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <variant>

#include "vm.hpp"

namespace morvane::eval {

using syntax::SyntaxKind;
using syntax::SyntaxNode;

namespace {

// A label goes to the nearest content before it that is not a space, a paragraph break
// or a tag; never to content after it.
void attach_label(Vm& vm, std::vector<Content>& seq, library::LabelValue label, Span span) {
  for (auto it = seq.rbegin(); it != seq.rend(); ++it) {
    if (it->elem().can_type_id(library::type_id<library::Unlabellable>())) continue;
    if (it->label()) {
      warn_at(vm.engine, it->span(), "content labelled multiple times",
              {"only the last label is used, the rest are ignored"});
    }
    it->set_label(library::Label{label.name.into_raw()});
    return;
  }
  warn_at(vm.engine, span,
          "label `" + library::label_repr(label) + "` is not attached to anything");
}

}  // namespace

namespace {

// A rule styles the rest of its markup. The rest is collected as a nested sequence that
// is styled once when the markup ends; the nesting is kept in a list, not on the stack,
// so a document of a hundred thousand rules needs no deep recursion.
struct RuleFrame {
  std::vector<Content> outer;
  Rule rule;
};

// A long markup's syntax is far larger than the caches and is read once, record after
// record, each one found through its parent: every record is a wait for memory. Ahead
// of the expression evaluated, the records of the ones after it are asked for a level
// at a time: each step reads the records asked for at the step before (arrived by
// now) and asks for their children. By the time the evaluation reaches an expression
// its records have arrived together instead of one after another.
const syntax::InnerNode* record_of(const SyntaxNode& n) {
  const auto* ref = std::get_if<syntax::InnerRef>(&n.node().repr);
  return ref == nullptr ? nullptr : ref->get();
}

// The header and the first children beside it; the hardware fetches the later children
// itself once they are read in order.
void prefetch_record(const syntax::InnerNode* in) {
  const auto* at = reinterpret_cast<const char*>(in);
  __builtin_prefetch(at);
  __builtin_prefetch(at + 64);
}

class Lookahead {
 public:
  explicit Lookahead(std::span<const SyntaxNode> kids)
      : begin_(kids.data()), next_(begin_), end_(begin_ + kids.size()) {
    if (kids.size() < kLong) {
      begin_ = next_ = end_;
    } else {
      stages_ = std::make_unique<std::array<Stage, kStages>>();
    }
  }
  // `at` is the child about to be evaluated. Asks for nothing in a short markup, for a
  // leaf, or for a node not among the children.
  void advance(const SyntaxNode* at) {
    if (!stages_ || at < begin_ || at >= end_ || record_of(*at) == nullptr) return;
    auto& stages = *stages_;
    // The deepest level first, so that what a level hands on waits for the next step.
    for (std::size_t level = kStages; level-- > 0;) {
      Stage& from = stages[level];
      Stage* to = level + 1 < kStages ? &stages[level + 1] : nullptr;
      for (std::size_t i = 0; i < from.count; ++i) {
        for (const SyntaxNode& c : from.records[i]->children()) {
          const syntax::InnerNode* kid = record_of(c);
          if (kid == nullptr) continue;
          prefetch_record(kid);
          if (to != nullptr && to->count < kRoom) to->records[to->count++] = kid;
        }
      }
      from.count = 0;
    }
    const SyntaxNode* until = end_ - at > kLead ? at + kLead : end_;
    Stage& top = stages[0];
    for (; next_ < until; ++next_) {
      const syntax::InnerNode* in = record_of(*next_);
      if (in == nullptr) continue;
      const auto here = reinterpret_cast<std::uintptr_t>(in);
      const std::uintptr_t before = std::exchange(last_, here);
      if (before < here && here - before <= kSpan) {
        // A parse makes a node's records after its children's, one after another, so
        // what was made between the previous child's record and this one is most
        // likely this child's subtree: asked for as one stretch, it needs no walk.
        // Another layout (an edited tree) only asks for lines nobody reads.
        for (std::uintptr_t line = before + 128; line < here + 128; line += 64)
          __builtin_prefetch(reinterpret_cast<const void*>(line));
        continue;
      }
      prefetch_record(in);
      if (top.count < kRoom) top.records[top.count++] = in;
    }
  }

 private:
  // Levels of records asked for below a markup expression: a call, its arguments, a
  // named one, a dictionary and its entries.
  static constexpr std::size_t kDepth = 5;
  // How far ahead the expressions are asked for, in children: the levels' steps with a
  // call, a space and a hash each, and some to spare.
  static constexpr std::ptrdiff_t kLead = 3 * (kDepth + 2);
  // Records one level holds between steps; more are not asked for.
  static constexpr std::size_t kRoom = 48;
  // Below this many children the markup is evaluated as it is.
  static constexpr std::size_t kLong = 64;
  // The most bytes between two children's records that are asked for as one stretch.
  static constexpr std::uintptr_t kSpan = 8192;
  struct Stage {
    std::array<const syntax::InnerNode*, kRoom> records;
    std::size_t count = 0;
  };
  // Levels whose records are read for their children: all but the deepest.
  static constexpr std::size_t kStages = kDepth - 1;
  const SyntaxNode* begin_;
  const SyntaxNode* next_;
  const SyntaxNode* end_;
  // The address of the record met last while looking ahead; 0 before the first.
  std::uintptr_t last_ = 0;
  // Only a long markup has them, and then off the stack: markup nests deeply.
  std::unique_ptr<std::array<Stage, kStages>> stages_;
};

SourceResult<Content> eval_markup_rest(Vm& vm, MarkupIter& it, MarkupIter end,
                                       std::span<const SyntaxNode> kids) {
  auto outer = std::exchange(vm.flow, std::nullopt);
  std::vector<RuleFrame> frames;
  std::vector<Content> seq;
  seq.reserve(kids.size());
  Lookahead ahead(kids);
  for (; it != end; ++it) {
    const ast::Expr expr = *it;
    const auto& node = expr.to_untyped();
    ahead.advance(&node);
    if (const auto set = expr.as<ast::SetRule>()) {
      auto styles = eval_set_rule(vm, *set);
      if (!styles) return std::unexpected(std::move(styles.error()));
      if (vm.flow) break;
      frames.push_back(RuleFrame{std::exchange(seq, {}), std::move(*styles)});
      continue;
    }
    if (const auto show = expr.as<ast::ShowRule>()) {
      auto recipe = eval_show_rule(vm, *show);
      if (!recipe) return std::unexpected(std::move(recipe.error()));
      if (vm.flow) break;
      frames.push_back(RuleFrame{std::exchange(seq, {}), std::move(*recipe)});
      continue;
    }
    auto v = eval_expr(vm, expr);
    if (!v) return std::unexpected(std::move(v.error()));
    if (const auto* label = v->get_if<library::LabelValue>()) {
      attach_label(vm, seq, *label, node.span());
    } else {
      Content c = library::display(*v);
      if (c.span().is_detached()) c.set_span(node.span());
      seq.push_back(std::move(c));
    }
    if (vm.flow) break;
  }
  // The innermost rule's rest first; each rule styles it, and it joins its outer
  // sequence only where that holds something before the rule.
  PendingRules rest(library::sequence(std::move(seq)));
  while (!frames.empty()) {
    RuleFrame frame = std::move(frames.back());
    frames.pop_back();
    if (auto applied = rest.apply(vm, std::move(frame.rule)); !applied)
      return std::unexpected(std::move(applied.error()));
    if (!frame.outer.empty()) {
      frame.outer.push_back(rest.take());
      rest = PendingRules(library::sequence(std::move(frame.outer)));
    }
  }
  if (outer) vm.flow = std::move(outer);
  return rest.take();
}

}  // namespace

SourceResult<Content> eval_markup(Vm& vm, ast::Markup markup) {
  const auto exprs = markup.exprs();
  auto it = exprs.begin();
  return eval_markup_rest(vm, it, exprs.end(), markup.to_untyped().children());
}

SourceResult<Content> eval_markup_block(Vm& vm, ast::ContentBlock block) {
  vm.scopes.enter();
  auto c = eval_markup(vm, block.body());
  if (c) vm.scopes.exit();
  return c;
}

}  // namespace morvane::eval
