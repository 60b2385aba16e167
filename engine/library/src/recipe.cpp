/*
 * Applies a recipe to matched content and turns script values into the transformation that a
 * recipe carries. The cast accepts content or a function; apply_recipe then branches on the stored
 * variant, which may also hold styles, and gives the outcome the recipe's span. The function call
 * is the one branch that can fail.
 */
#include "morvane/library/foundations/recipe.hpp"

#include "morvane/library/foundations/call.hpp"
#include "morvane/library/foundations/content_ops.hpp"

namespace morvane::library {

SourceResult<Content> apply_recipe(const Recipe& recipe, Engine& engine, Content content) {
  return apply_recipe(recipe, engine, empty_context(), std::move(content));
}

SourceResult<Content> apply_recipe(const Recipe& recipe, Engine& engine,
                                   const memo::Tracked<Context>& context, Content content) {
  Content out;
  switch (recipe.transform.kind()) {
    case Transformation::Kind::Content:
      // The replacement is copied out of the const recipe, which therefore keeps it for later
      // matches; the matched content is dropped.
      out = std::get<Content>(recipe.transform.v);
      break;
    case Transformation::Kind::Style:
      out = styled_with_map(std::move(content), std::get<Styles>(recipe.transform.v));
      break;
    case Transformation::Kind::Func: {
      const Func& f = std::get<Func>(recipe.transform.v);
      // Span and name are read before the content is moved into the argument list, because the
      // error path below still needs both.
      const Span at = content.span();
      const SharedString name(std::string(content.elem().name()));
      std::vector<Arg> items;
      items.push_back(Arg{f.span, std::nullopt, Value(std::move(content)), f.span});
      auto result = call_impl(engine, context, f, Args(f.span, std::move(items)));
      if (!result) {
        // Errors inside the matched content are its own; others happened in the rule.
        if (recipe.selector)
          trace_diagnostics(
              result.error(), engine.world, [&] { return Tracepoint::show(name); }, at);
        return std::unexpected(std::move(result.error()));
      }
      out = display(*result);
      break;
    }
  }
  return std::move(out).spanned(recipe.span);
}

bool Cast<Transformation>::castable(const Value& v) {
  return Cast<Content>::castable(v) || Cast<Func>::castable(v);
}

HintedStrResult<Transformation> Cast<Transformation>::from(const Value& v) {
  if (Cast<Content>::castable(v)) {
    auto c = Cast<Content>::from(v);
    if (!c) return std::unexpected(std::move(c.error()));
    return Transformation{std::move(*c)};
  }
  if (Cast<Func>::castable(v)) {
    auto f = Cast<Func>::from(v);
    if (!f) return std::unexpected(std::move(f.error()));
    return Transformation{std::move(*f)};
  }
  // The error is built from info(), so a kind added to castable has to be added there as well.
  return std::unexpected(info().error(v));
}

CastInfo Cast<Transformation>::info() {
  return CastInfo::of(Value::Kind::Content) + CastInfo::of(Value::Kind::Func);
}

}  // namespace morvane::library
