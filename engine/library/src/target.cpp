// Targets: the three values, their casts, the lookup in a style chain and `target()`.

#include "morvane/library/foundations/target.hpp"

#include "morvane/library/foundations/args.hpp"
#include "morvane/library/foundations/element_support.hpp"
#include "morvane/library/foundations/func.hpp"
#include "morvane/library/generated/target.hpp"

namespace morvane::library {

// Converts the three targets to and from their names and finds the one in force for a call. A call
// with a context reads the target property from that context's style chain, with paged as the
// answer when the chain gives none. A call without a context is handed an empty one and follows
// the same path.
std::string_view target_name(Target t) {
  switch (t) {
    case Target::Paged:
      return "paged";
    case Target::Html:
      return "html";
    case Target::Bundle:
      return "bundle";
  }
  // No enumerator gets here; the return covers a value outside the enumeration.
  return "paged";
}

void debug_value(std::string& out, Target t) {
  switch (t) {
    case Target::Paged:
      out += "Paged";
      return;
    case Target::Html:
      out += "Html";
      return;
    case Target::Bundle:
      out += "Bundle";
      return;
  }
}

CastInfo Cast<Target>::info() {
  auto one = [](const char* name, const char* docs) {
    return CastInfo::of_value(Value(Str{SharedString(name)}), docs);
  };
  return one("paged", "The target that is used for paged, fully laid-out content.") +
         one("html", "The target that is used for HTML export.") +
         one("bundle",
             "The target that is used for bundle export: multiple documents and assets from a single "
             "Morvane project.");
}

// Matching is exact, so "Paged" is refused. The error is made from info(), which means a new
// target has to be added there, here and in target_name together.
HintedStrResult<Target> Cast<Target>::from(const Value& v) {
  if (const Str* s = v.get_if<Str>()) {
    const std::string_view text = s->text.view();
    if (text == "paged") return Target::Paged;
    if (text == "html") return Target::Html;
    if (text == "bundle") return Target::Bundle;
  }
  return std::unexpected(info().error(v));
}

Target target_from_styles(const StyleChain& styles) {
  return gen::from_chain<Target>(styles, TargetElem::elem(), 0).value_or(Target::Paged);
}

SourceResult<Value> target_call(Engine&, const memo::Tracked<Context>& context, Args& args) {
  // Leftover arguments are rejected before the context is looked at, so that error comes first
  // when both would fail.
  if (auto done = finish(args); !done) return std::unexpected(std::move(done.error()));
  auto styles = context_styles(context);
  // The error from context_styles is placed at the span of the call's arguments.
  if (!styles) return std::unexpected(at_span(styles.error(), args.span()));
  return Cast<Target>::into(target_from_styles(**styles));
}

namespace {

// Calls hand their context to `contextual`; this is for callers that have none, such as
// the library's own callbacks.
SourceResult<Value> target_record_call(Engine& engine, Args& args) {
  const Context empty;
  return target_call(engine, memo::Tracked<Context>(empty), args);
}

CastInfo target_info() { return Cast<Target>::info(); }

// The record carries two entry points: target_record_call for callers with no context, and
// target_call in the last slot for contextual calls.
const NativeFuncData target_rec{
    "target",
    "Target",
    "Returns the current export target: \"paged\" for PDF, PNG and SVG export and inside an HTML frame, \"html\" "
    "in HTML export, \"bundle\" in bundle export. Meant for templates and show rules that adapt to the output. "
    "It is contextual, since the target can vary within one compilation (inside an HTML frame, for example).",
    {},
    {},
    &target_info,
    target_record_call,
    nullptr,
    target_call};

}  // namespace

const NativeFuncData& target_function() { return target_rec; }

}  // namespace morvane::library
