#pragma once
// The hand-written entries of the foundation elements' tables.

#include "morvane/library/foundations/content_ops.hpp"
#include "morvane/library/foundations/show_caps.hpp"

namespace morvane::library {

SharedString sequence_repr(const Content& c);
SharedString styled_repr(const Content& c);
SharedString symbol_repr(const Content& c);
// Styled content compares its children only; the styles take no part.
bool styled_eq(const Content& a, const Content& b);

struct SymbolElem;
struct TextElem;
template <>
const PlainText& capability_of<PlainText, SymbolElem>();
template <>
const PlainText& capability_of<PlainText, TextElem>();
struct SpaceElem;
struct ParbreakElem;
template <>
const Unlabellable& capability_of<Unlabellable, SpaceElem>();
template <>
const Unlabellable& capability_of<Unlabellable, ParbreakElem>();

// The content type's documentation and scope of methods.
const char* content_docs();
Scope content_scope();

}  // namespace morvane::library
