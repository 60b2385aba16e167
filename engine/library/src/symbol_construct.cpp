// The `symbol` constructor: checking the variants given and making a symbol of them.

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "method_support.hpp"
#include "morvane/library/foundations/repr.hpp"
#include "morvane/library/foundations/str.hpp"
#include "morvane/library/foundations/symbol.hpp"
#include "morvane/symbols/modifier_set.hpp"
#include "morvane/syntax/lexer.hpp"

namespace morvane::library {
namespace {

// Turns constructor arguments into a runtime symbol in two stages: positional values are cast to
// pairs of modifiers and text, then the whole list is checked together. Both stages gather errors
// across the variants instead of stopping at the first, and a symbol is built only when there are
// none. Modifier order does not count for identity, so sets are compared through a sorted key,
// while the stored variant keeps the order as written.
bool one_cluster(std::string_view text) {
  if (text.empty()) return false;
  auto ends = cluster_ends(text);
  return ends && ends->size() == 1;
}

// The result holds views, not copies, so the text behind the modifiers must outlive it.
std::vector<std::string_view> pieces_of(std::string_view modifiers) {
  std::vector<std::string_view> out;
  for (std::string_view p : symbols::ModifierSet(modifiers)) out.push_back(p);
  return out;
}

// The modifier set as one key: the sorted pieces joined by "." (no piece holds a ".").
std::string set_key(std::vector<std::string_view> sorted) {
  std::string key;
  for (std::string_view p : sorted) symbols::ModifierSet::append(key, p);
  return key;
}

}  // namespace

// A string or symbol becomes a variant with empty modifiers. An array must hold the modifiers
// first and the value second, so ("bold", "x") gives modifiers "bold" and value "x". The span
// stays detached here; construct_call replaces it with that of the argument.
HintedStrResult<SymbolVariantArg> symbol_variant_from_value(const Value& v) {
  if (v.kind() == Value::Kind::Str || v.kind() == Value::Kind::Symbol) {
    auto s = Cast<Str>::from(v);
    if (!s) return std::unexpected(std::move(s.error()));
    return SymbolVariantArg{"", std::string(s->text.view()), Span::detached()};
  }
  if (const Array* a = v.get_if<Array>()) {
    if (a->items.size() != 2)
      return std::unexpected(HintedString("variant array must contain exactly two entries"));
    auto modifiers = Cast<Str>::from(a->items[0]);
    if (!modifiers) return std::unexpected(std::move(modifiers.error()));
    auto value = Cast<Str>::from(a->items[1]);
    if (!value) return std::unexpected(std::move(value.error()));
    return SymbolVariantArg{std::string(modifiers->text.view()), std::string(value->text.view()),
                            Span::detached()};
  }
  return std::unexpected(
      (CastInfo::of(Value::Kind::Str) + CastInfo::of(Value::Kind::Array)).error(v));
}

SourceResult<Symbol> symbol_construct(Span args_span, std::span<const SymbolVariantArg> variants) {
  if (variants.empty())
    return std::unexpected(Diagnostics(
        {SourceDiagnostic::error(args_span, SharedString("expected at least one variant"))}));
  std::vector<SourceDiagnostic> errors;
  // Modifier sets seen so far, each with the variant that brought it in.
  std::unordered_map<std::string, std::size_t> seen;
  for (std::size_t i = 0; i < variants.size(); ++i) {
    const SymbolVariantArg& v = variants[i];
    // There is no skip after this error: the modifiers of the same variant are still checked, so
    // one variant can report both a bad value and a bad modifier.
    if (!one_cluster(v.value)) {
      errors.push_back(
          SourceDiagnostic::error(v.span,
                                  SharedString("invalid variant value: " + repr_str(v.value)))
              .with_hint(SharedString("variant value must be exactly one grapheme cluster")));
    }
    std::vector<std::string_view> pieces = pieces_of(v.modifiers);
    const auto bad = std::find_if(pieces.begin(), pieces.end(), [](std::string_view p) {
      return p.empty() || !syntax::is_ident(p);
    });
    if (bad != pieces.end()) {
      errors.push_back(SourceDiagnostic::error(
          v.span, SharedString("invalid symbol modifier: " + repr_str(*bad))));
      // The variant is left out of `seen`, so a later one is not also reported as a duplicate of
      // an invalid set.
      continue;
    }
    // Sorting serves two steps: equal pieces become neighbours for adjacent_find, and set_key gets
    // the order that makes its key independent of how the modifiers were written.
    std::sort(pieces.begin(), pieces.end());
    const auto twice = std::adjacent_find(pieces.begin(), pieces.end());
    if (twice != pieces.end()) {
      errors.push_back(
          SourceDiagnostic::error(
              v.span, SharedString("duplicate modifier within variant: " + repr_str(*twice)))
              .with_hint(
                  SharedString("modifiers are not ordered, so each one may appear only once")));
      continue;
    }
    // For "b.a" after "a.b" both keys are "a.b", so the insertion fails and `at` still points to
    // the index of the first variant. Further duplicates are compared with that first one too.
    auto [at, fresh] = seen.try_emplace(set_key(std::move(pieces)), i);
    if (fresh) continue;
    if (v.modifiers.empty()) {
      errors.push_back(SourceDiagnostic::error(v.span, SharedString("duplicate default variant")));
    } else if (variants[at->second].modifiers == v.modifiers) {
      errors.push_back(SourceDiagnostic::error(
          v.span, SharedString("duplicate variant: " + repr_str(v.modifiers))));
    } else {
      errors.push_back(
          SourceDiagnostic::error(v.span,
                                  SharedString("duplicate variant: " + repr_str(v.modifiers)))
              .with_hint(SharedString(
                  "variants with the same modifiers are identical, regardless of their order")));
    }
  }
  if (!errors.empty()) return std::unexpected(Diagnostics(std::move(errors)));

  auto record = std::make_shared<ModifiedSymbol>();
  std::vector<SymbolVariant> owned;
  owned.reserve(variants.size());
  for (const auto& v : variants) owned.push_back(SymbolVariant{v.modifiers, v.value, nullptr});
  record->owned.make_mut() = std::move(owned);
  Symbol out;
  out.modified = std::move(record);
  return out;
}

namespace {

CastInfo variants_info() {
  return CastInfo::of(Value::Kind::Str) + CastInfo::of(Value::Kind::Array);
}

SourceResult<Value> construct_call(Engine&, Args& args) {
  std::vector<SymbolVariantArg> variants;
  Diagnostics errors;
  for (auto& arg : args_detail::take_all_positional(args)) {
    auto v = symbol_variant_from_value(arg.value);
    if (!v) {
      for (auto& d : args_detail::cast_failure(arg, std::move(v.error())))
        errors.push_back(std::move(d));
      continue;
    }
    // The cast knows no position, so the argument's span is put in now; errors from
    // symbol_construct then point at the variant concerned rather than at the whole call.
    v->span = arg.span;
    variants.push_back(std::move(*v));
  }
  // Cast failures end the call here, so duplicates and bad modifiers are reported only once every
  // argument has the right shape.
  if (!errors.empty()) return std::unexpected(std::move(errors));
  if (auto done = finish(args); !done) return std::unexpected(std::move(done.error()));
  auto s = symbol_construct(args.span(), variants);
  if (!s) return std::unexpected(std::move(s.error()));
  return Value(std::move(*s));
}

const ParamInfo construct_params[] = {ParamInfo{
    "variants",
    "The variants: a string for the variant without modifiers, or an array of the modifiers "
    "(joined by \".\") and the value.",
    &variants_info, nullptr, true, false, true, true}};
const NativeFuncData construct_rec{"symbol",
                                   "Construct",
                                   "Makes a symbol of its variants.",
                                   {},
                                   std::span<const ParamInfo>(construct_params),
                                   &methods::kind_info<Value::Kind::Symbol>,
                                   construct_call};

}  // namespace

const NativeFuncData* symbol_constructor() { return &construct_rec; }

}  // namespace morvane::library
