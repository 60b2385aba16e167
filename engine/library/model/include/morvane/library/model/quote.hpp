#pragma once
// Quotes: the attribution with its line, quotation marks that alternate by nesting depth,
// and the styles of block quotes.

#include <optional>
#include <variant>

#include "morvane/library/foundations/cast.hpp"
#include "morvane/library/foundations/content.hpp"
#include "morvane/library/foundations/styles.hpp"
#include "morvane/library/foundations/value.hpp"
#include "morvane/library/visualize/shape_fields.hpp"

namespace morvane::library {

// Who or what is quoted: content, or the label of a bibliography entry.
struct Attribution {
  std::variant<Content, LabelValue> v;
  friend bool operator==(const Attribution& a, const Attribution& b);
  // "— " and the content, or a citation of the label carrying `span`.
  Content realize(Span span) const;
};

template <>
struct Cast<Attribution> {
  static Value into(const Attribution& a);
  static bool castable(const Value& v);
  static HintedStrResult<Attribution> from(const Value& v);
  static CastInfo info();
};
void hash_value(utils::StableHasher& h, const Attribution& a);

// None, made once.
const std::optional<Attribution>& quote_default_attribution();

// `body` between the chain's double quotation marks, or its single ones inside an odd
// number of quotes; the result counts one quote deeper.
Content quote_quoted(Content body, const StyleChain& styles);
// The marks `quote_quoted` would choose: opening and closing.
std::pair<std::string, std::string> quote_marks(const StyleChain& styles);

// Block quotes: padded 1em at the sides, 2.4em above and 1.8em below; inline quotes
// nothing.
Styles quote_show_set(const Content& elem, const StyleChain& styles);

}  // namespace morvane::library
