// The markup nodes that build one element each. The dispatcher gives the element the
// node's span, so they are made without one.

#include "morvane/library/foundations/label.hpp"
#include "morvane/library/generated/foundations.hpp"
#include "morvane/library/generated/emph.hpp"
#include "morvane/library/generated/enum.hpp"
#include "morvane/library/generated/list.hpp"
#include "morvane/library/model/link.hpp"
#include "morvane/library/generated/text.hpp"
#include "morvane/library/generated/heading.hpp"
#include "morvane/library/generated/markup.hpp"
#include "morvane/library/generated/raw.hpp"
#include "morvane/library/generated/smartquote.hpp"
#include "morvane/library/generated/strong.hpp"
#include "morvane/library/generated/terms.hpp"
#include "vm.hpp"

namespace morvane::eval {

namespace {

// The body is evaluated before an `E` exists, so a failing body returns its diagnostics and
// `build` never runs. `E` must be default-constructible: `build` gets it by reference, fills what
// the syntax gave, and leaves other fields at their defaults. The content is handed over by value,
// ready to be moved in.
template <class E>
SourceResult<Value> with_body(Vm& vm, ast::Markup body, auto&& build) {
  auto c = eval_markup(vm, body);
  if (!c) return std::unexpected(std::move(c.error()));
  E elem{};
  build(elem, std::move(*c));
  return Value(Content::make(std::move(elem)));
}

}  // namespace

// Picks the element by the node's syntax kind. Each `*expr.as<...>()` below is dereferenced
// without a test, which holds only because the enclosing case has matched that kind, so a new case
// must name the matching syntax type.
SourceResult<Value> eval_markup_node(Vm& vm, ast::Expr expr) {
  using syntax::SyntaxKind;
  const auto& node = expr.to_untyped();
  switch (node.kind()) {
    case SyntaxKind::Strong:
      return with_body<library::StrongElem>(vm, expr.as<ast::Strong>()->body(),
                                            [](auto& e, Content c) { e.body = std::move(c); });
    case SyntaxKind::Emph:
      return with_body<library::EmphElem>(vm, expr.as<ast::Emph>()->body(),
                                          [](auto& e, Content c) { e.body = std::move(c); });
    case SyntaxKind::Heading: {
      const auto h = *expr.as<ast::Heading>();
      // The field takes a non-zero number, so a depth of 0 is raised to 1 while 3 stays 3.
      const library::NonZero<std::uint64_t> depth{std::max<std::uint64_t>(h.depth(), 1)};
      return with_body<library::HeadingElem>(vm, h.body(), [depth](auto& e, Content c) {
        e.depth = depth;
        e.body = std::move(c);
      });
    }
    case SyntaxKind::ListItem:
      return with_body<library::ListItem>(vm, expr.as<ast::ListItem>()->body(),
                                          [](auto& e, Content c) { e.body = std::move(c); });
    case SyntaxKind::EnumItem: {
      const auto item = *expr.as<ast::EnumItem>();
      const auto number = item.number();
      return with_body<library::EnumItem>(vm, item.body(), [number](auto& e, Content c) {
        // The test asks whether a number was written, not what it is: an explicit 0 is stored as
        // well. Without one the field keeps its default.
        if (number) e.number = library::Smart<std::uint64_t>::custom(*number);
        e.body = std::move(c);
      });
    }
    case SyntaxKind::TermItem: {
      const auto item = *expr.as<ast::TermItem>();
      // Term and description run on the same `vm`, in source order. A failing term returns before
      // any code in the description is evaluated.
      auto term = eval_markup(vm, item.term());
      if (!term) return std::unexpected(std::move(term.error()));
      auto description = eval_markup(vm, item.description());
      if (!description) return std::unexpected(std::move(description.error()));
      return Value(Content::make(library::TermItem{std::move(*term), std::move(*description)}));
    }
    case SyntaxKind::Raw: {
      const auto raw = *expr.as<ast::Raw>();
      // Each line keeps its own span, so highlighted pieces point back into the source.
      std::vector<library::RawLineText> lines;
      for (const ast::Text line : raw.lines())
        lines.push_back(
            library::RawLineText{Str{SharedString(line.get())}, line.to_untyped().span()});
      library::RawElem elem{library::RawContent::lines(std::move(lines))};
      elem.block = raw.block();
      // Raw text without a language tag leaves `lang` at its default instead of setting an empty
      // string.
      if (const auto* lang = raw.lang())
        elem.lang = std::optional<Str>(Str{SharedString(lang->leaf_text())});
      return Value(Content::make(std::move(elem)));
    }
    case SyntaxKind::Link: {
      // The link's text is the address itself. When the check refuses it, the message is placed on
      // the whole link node.
      auto url = library::Url::checked(node.leaf_text());
      if (!url) return std::unexpected(error_at(node.span(), url.error().view()));
      return Value(library::link_from_url(std::move(*url)));
    }
    case SyntaxKind::Ref: {
      const auto ref = *expr.as<ast::Ref>();
      // The syntax gives every reference a name; an empty one still fails cleanly.
      auto label = library::label_construct(ref.target());
      if (!label) return std::unexpected(error_at(node.span(), label.error().view()));
      library::RefElem elem{*label};
      // The label is made first, so a refused name fails before the supplement's code runs. The
      // supplement is evaluated as a block with a scope of its own. An empty block still counts as
      // a custom supplement; only a missing one leaves the default.
      if (const auto block = ref.supplement()) {
        auto supplement = eval_markup_block(vm, *block);
        if (!supplement) return std::unexpected(std::move(supplement.error()));
        elem.supplement =
            library::SupplementSetting::custom(library::Supplement{std::move(*supplement)});
      }
      return Value(Content::make(std::move(elem)));
    }
    case SyntaxKind::SmartQuote: {
      library::SmartQuoteElem elem;
      elem.double_ = expr.as<ast::SmartQuote>()->double_();
      return Value(Content::make(std::move(elem)));
    }
    default:
      break;
  }
  // Kinds without a case above end here as an ordinary error naming the kind, so a node that gets
  // routed here by mistake is reported at its place in the source.
  return std::unexpected(
      error_at(node.span(), std::string(syntax::name(node.kind())) + " cannot be evaluated yet"));
}

}  // namespace morvane::eval
