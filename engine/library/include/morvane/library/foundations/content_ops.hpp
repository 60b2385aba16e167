#pragma once
// Building and combining content: sequences and joining, attaching styles and show
// rules, traversal, plain text, repetition, and conversion of content lists to values.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "morvane/library/diag.hpp"
#include "morvane/library/engine.hpp"
#include "morvane/library/foundations/styles.hpp"

namespace morvane::library {

class Selector;

// The capability of elements that have a plain text: appends it to `out`.
struct PlainText {
  void (*plain_text)(const Content& c, std::string& out);
};

// The capability of elements a label passes over, to the content before them: spaces,
// paragraph breaks and tags.
struct Unlabellable {};

// No item: the empty content; one: that item itself; more: a new sequence of them.
Content sequence(std::vector<Content> items);

// Joining. A sequence on the left is extended in place when it is held once (so a
// loop of `+=` is linear); the result keeps the header of the sequence it extended.
Content content_add(Content left, Content right);
void content_add_assign(Content& left, Content right);

// Attaching styles merges into content that is styled already, never nesting.
Content styled(Content c, Style style);
Content styled_with_map(Content c, Styles styles);
void style_in_place(Content& c, Styles styles);
// A recipe without a selector applies at once; one with a selector becomes an entry.
SourceResult<Content> styled_with_recipe(Content c, Engine& engine, Recipe recipe);

// Pre-order over the content and the content in its field values (arrays walked item
// by item); the visitor stops the walk by returning true. Uses an explicit stack.
bool traverse(const Content& c, const std::function<bool(const Content&)>& visit);
std::string plain_text(const Content& c);
// The first content of that walk the selector matches without styles, as a clone.
std::optional<Content> query_first_naive(const Content& c, const Selector& selector);

// `n` clones joined into a sequence: 0 gives the empty content, 1 the content itself.
Content repeat(const Content& c, std::size_t n);

// A location as a script value.
Value location_into_value(Location location);

// Content lists as values: an array of content, or an array of such arrays.
Value content_list_value(const std::vector<Content>& items);
Value content_lists_value(const std::vector<std::vector<Content>>& lists);

}  // namespace morvane::library
