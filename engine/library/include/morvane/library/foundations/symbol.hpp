#pragma once
// Symbol values: one character chosen among related variants by the modifiers applied
// with field accesses. They come from the vocabulary tables, from the `symbol`
// constructor, and from the evaluator's escapes and math shorthands.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "morvane/library/diag.hpp"
#include "morvane/library/foundations/value.hpp"

namespace morvane::library {
struct NativeFuncData;
}  // namespace morvane::library

namespace morvane::library {

// The text of the variant the applied modifiers select.
std::string_view symbol_get(const Symbol& s);

// Content holding a new symbol element of `text` (a symbol's selected text) or of one character:
// how a symbol is shown.
Content symbol_elem_packed(std::string_view text);
Content symbol_elem_packed(char32_t c);

// Applies one modifier, on a private copy: the symbol read stays as it was. Fails with
// "unknown symbol modifier" when no variant has every modifier applied so far. Selecting
// a deprecated variant warns through `sink`, once per value and the values made from it.
StrResult<Symbol> symbol_modified(const Symbol& s, std::string_view modifier, WarningSink& sink);

// A one-variant symbol of the text of one character, as escapes and shorthands make.
Symbol symbol_runtime_char(char32_t c);

// The symbols of the vocabulary tables, borrowing their texts.
Symbol symbol_single(const char* text);
Symbol symbol_static(std::span<const ::morvane::symbols::Variant> list);

// One argument of the constructor: modifiers joined by "." and the value, where given.
struct SymbolVariantArg {
  std::string modifiers;
  std::string value;
  Span span = Span::detached();
};
// A string or symbol (its text, no modifiers), or an array of two strings.
HintedStrResult<SymbolVariantArg> symbol_variant_from_value(const Value& v);
// Checks every variant and reports every problem found, each at its argument.
SourceResult<Symbol> symbol_construct(Span args_span, std::span<const SymbolVariantArg> variants);

// `symbol("x", ("a", "y"))` after the modifiers applied so far.
std::string symbol_repr(const Symbol& s);
// Structural: the representation, the variants and the applied modifiers as written.
bool symbol_equal(const Symbol& a, const Symbol& b);

// Binds every entry of `table` into `scope`, in table order, with the scope's category
// and a detached span: symbols as symbols, nested modules as modules of their own
// (without category), an entry's deprecation as the binding's.
void bind_symbol_table(Scope& scope, const symbols::Module& table);
// The module of a root entry of the vocabulary ("emoji" or "sym"), its scope filled from
// the table; none for another name.
std::optional<Value> symbol_module(std::string_view root_name);

// The type's constructor record.
const NativeFuncData* symbol_constructor();

}  // namespace morvane::library
