// Markup: the expressions of a text-mode node collected into one sequence.

#include "morvane/library/foundations/content_ops.hpp"
#include "morvane/library/foundations/label.hpp"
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
  warn_at(vm.engine, span, "label `" + library::label_repr(label) + "` is not attached to anything");
}

}  // namespace

SourceResult<Content> eval_markup(Vm& vm, ast::Markup markup) {
  auto outer = std::exchange(vm.flow, std::nullopt);
  std::vector<Content> seq;
  seq.reserve(markup.to_untyped().children().size());
  for (ast::Expr expr : markup.exprs()) {
    const auto& node = expr.to_untyped();
    if (node.kind() == SyntaxKind::SetRule || node.kind() == SyntaxKind::ShowRule) {
      return std::unexpected(error_at(node.span(), std::string(node.kind() == SyntaxKind::SetRule ? "set" : "show") +
                                                        " rules cannot be evaluated yet"));
    }
    auto v = eval_expr(vm, expr);
    if (!v) return std::unexpected(std::move(v.error()));
    if (const auto* label = v->get_if<library::LabelValue>()) {
      attach_label(vm, seq, *label, node.span());
      if (vm.flow) break;
      continue;
    }
    Content c = library::display(*v);
    if (c.span().is_detached()) c.set_span(node.span());
    seq.push_back(std::move(c));
    if (vm.flow) break;
  }
  if (outer) vm.flow = std::move(outer);
  return library::sequence(std::move(seq));
}

SourceResult<Content> eval_markup_block(Vm& vm, ast::ContentBlock block) {
  vm.scopes.enter();
  auto c = eval_markup(vm, block.body());
  if (c) vm.scopes.exit();
  return c;
}

}  // namespace morvane::eval
