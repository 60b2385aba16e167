// Markup: the expressions of a text-mode node collected into one sequence.

#include "morvane/library/foundations/content_ops.hpp"
#include "morvane/library/foundations/label.hpp"
#include <variant>

#include "vm.hpp"

namespace morvane::eval {

using syntax::SyntaxKind;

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

SourceResult<Content> eval_markup_rest(Vm& vm, MarkupIter& it, MarkupIter end, std::size_t room) {
  auto outer = std::exchange(vm.flow, std::nullopt);
  std::vector<RuleFrame> frames;
  std::vector<Content> seq;
  seq.reserve(room);
  for (; it != end; ++it) {
    const ast::Expr expr = *it;
    const auto& node = expr.to_untyped();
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
  return eval_markup_rest(vm, it, exprs.end(), markup.to_untyped().children().size());
}

SourceResult<Content> eval_markup_block(Vm& vm, ast::ContentBlock block) {
  vm.scopes.enter();
  auto c = eval_markup(vm, block.body());
  if (c) vm.scopes.exit();
  return c;
}

}  // namespace morvane::eval
