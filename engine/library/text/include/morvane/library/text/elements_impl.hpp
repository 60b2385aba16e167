/*
 * Declares the functions the text and space elements supply by hand, and the capability_of
 * specializations that tie an element type to the capability it offers.
 */
#pragma once
// The hand-written entries of the text elements' tables.

#include "morvane/library/generated/text.hpp"

namespace morvane::library {

namespace text {
SourceResult<Content> text_construct(Engine& engine, Args& args);
SourceResult<Styles> text_set(Engine& engine, Args& args);
SharedString text_repr(const Content& c);
void text_debug(const Content& c, std::string& out);
SharedString space_repr(const Content& c);
}  // namespace text

// An explicit specialization must be declared before any use that would instantiate the template,
// so code that asks for one of these capabilities has to see these declarations first.
template <>
const PlainText& capability_of<PlainText, SpaceElem>();
template <>
const Locatable& capability_of<Locatable, UnderlineElem>();
template <>
const Locatable& capability_of<Locatable, OverlineElem>();
template <>
const Locatable& capability_of<Locatable, StrikeElem>();
template <>
const Locatable& capability_of<Locatable, HighlightElem>();
template <>
const Tagged& capability_of<Tagged, UnderlineElem>();
template <>
const Tagged& capability_of<Tagged, OverlineElem>();
template <>
const Tagged& capability_of<Tagged, StrikeElem>();
template <>
const Tagged& capability_of<Tagged, HighlightElem>();
// Sub and super are declared with Tagged alone, while the four decorations above have Locatable as
// well.
template <>
const Tagged& capability_of<Tagged, SubElem>();
template <>
const Tagged& capability_of<Tagged, SuperElem>();

}  // namespace morvane::library
