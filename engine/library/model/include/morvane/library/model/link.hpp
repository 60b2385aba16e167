#pragma once
// Links: where a link points before resolution (a destination or a label), where it goes
// (a URL, a page position or a located element), the checks on URLs, the body a bare URL
// shows, the alternative text of a destination, and linked content for layout.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "morvane/library/diag.hpp"
#include "morvane/library/engine.hpp"
#include "morvane/library/foundations/cast.hpp"
#include "morvane/library/foundations/content.hpp"
#include "morvane/library/foundations/element_support.hpp"
#include "morvane/library/foundations/label.hpp"
#include "morvane/library/foundations/styles.hpp"
#include "morvane/library/introspection/location.hpp"

namespace morvane::library {

class Args;

// A web address or any other URL text: at least one byte and at most 8000 bytes of UTF-8.
struct Url {
  static constexpr std::size_t kMaxBytes = 8000;
  SharedString text;

  // "URL is too long", then "URL must not be empty".
  static StrResult<Url> checked(std::string_view text);
  std::string_view view() const { return text.view(); }
  friend bool operator==(const Url&, const Url&) = default;
};

// The two schemes whose alternative text names them: "mailto:" and "tel:", compared byte
// for byte.
enum class UrlContactScheme : std::uint8_t { Email, Telephone };

// The scheme a URL starts with, if any, and the bytes after its prefix.
std::optional<std::pair<UrlContactScheme, std::string_view>> url_contact_scheme(
    std::string_view url);
// "Email" or "Telephone" in the text language and region of the chain.
std::string_view url_contact_scheme_name_in(UrlContactScheme scheme, const StyleChain& styles);

// Where a link goes.
struct Destination {
  std::variant<Url, PagedPosition, Location> v;

  // The text assistive technology reads for the link: the URL (a contact scheme named in
  // the language), "page 3", or for a referable element its supplement and number.
  SourceResult<std::string> alt_text(Engine& engine, const StyleChain& styles, Span span) const;
  friend bool operator==(const Destination&, const Destination&) = default;
};

// What a link points at: a destination known at once, or the element with a label.
struct LinkTarget {
  std::variant<Destination, LabelValue> v;

  const Url* url() const;
  // The destination; a label is looked up as a recorded question, so a label that only
  // appears in a later layout attempt resolves once the document settles.
  SourceResult<Destination> resolve_early(Engine& engine, Span span) const;
  friend bool operator==(const LinkTarget& a, const LinkTarget& b);
};

template <>
struct Cast<Url> {
  static Value into(const Url& u) { return Value(Str{u.text}); }
  static bool castable(const Value& v) { return Cast<Str>::castable(v); }
  static HintedStrResult<Url> from(const Value& v);
  static CastInfo info() { return CastInfo::of(Value::Kind::Str); }
};

template <>
struct Cast<Destination> {
  static Value into(const Destination& d);
  static bool castable(const Value& v);
  static HintedStrResult<Destination> from(const Value& v);
  static CastInfo info();
};

template <>
struct Cast<LinkTarget> {
  static Value into(const LinkTarget& t);
  static bool castable(const Value& v);
  static HintedStrResult<LinkTarget> from(const Value& v);
  static CastInfo info();
};

void hash_value(utils::StableHasher& h, const Url& u);
void hash_value(utils::StableHasher& h, const Destination& d);
void hash_value(utils::StableHasher& h, const LinkTarget& t);
inline void hash_value(utils::StableHasher& h, Location l) { h.write_u128(l.v); }
void debug_value(std::string& out, const Destination& d);
void debug_value(std::string& out, const LinkTarget& t);
void debug_value(std::string& out, Location l);
namespace gen {
using morvane::library::debug_value;
}  // namespace gen

// A text element with the URL, or with what follows "mailto:" or "tel:".
Content link_body_from_url(const Url& url);
// The link a URL written in markup makes: the URL as destination and as body.
Content link_from_url(Url url);
// `body` in a link marker with the alternative text, styled with `dest` as the current
// link destination, so that layout makes its frames link areas.
Content linked(Content body, Destination dest, std::optional<Str> alt);

// The `link` function: a destination, then a body, which a URL may leave out.
SourceResult<Content> link_construct(Engine& engine, Args& args);
// Link markers and direct links are the engine's own: "cannot be constructed manually".
SourceResult<Content> link_internal_construct(Engine& engine, Args& args);

}  // namespace morvane::library
