// Links: URL checks, the casts of targets and destinations, the `link` function and
// linked content.

#include "morvane/library/model/link.hpp"

#include "morvane/library/foundations/args.hpp"
#include "morvane/library/foundations/dict.hpp"
#include "morvane/library/foundations/label.hpp"
#include "morvane/library/generated/link.hpp"
#include "morvane/library/generated/text.hpp"
#include "morvane/library/model/link_caps.hpp"

namespace morvane::library {

// Carries a link from script value to content. A LinkTarget is either a label or a Destination,
// and a Destination is a URL, a page position or a location; the casts, hashes and debug forms
// each unwrap these two layers in turn. URLs cast from strings pass through the length and
// emptiness checks here before they become a Destination. link_construct then pairs the target
// with a body, which may be left out when the URL can supply its own text.
StrResult<Url> Url::checked(std::string_view text) {
  // Bytes, not characters: the limit bounds what the PDF writer stores.
  if (text.size() > kMaxBytes) return std::unexpected(SharedString("URL is too long"));
  if (text.empty()) return std::unexpected(SharedString("URL must not be empty"));
  return Url{SharedString(text)};
}

// The returned view points into the url argument, so the caller must keep that text alive. The
// match is case-sensitive and strips the prefix: "tel:123" gives Telephone and "123".
std::optional<std::pair<UrlContactScheme, std::string_view>> url_contact_scheme(
    std::string_view url) {
  constexpr std::string_view kMail = "mailto:";
  constexpr std::string_view kTel = "tel:";
  if (url.starts_with(kMail)) return std::pair{UrlContactScheme::Email, url.substr(kMail.size())};
  if (url.starts_with(kTel)) return std::pair{UrlContactScheme::Telephone, url.substr(kTel.size())};
  return std::nullopt;
}

// Null for a label as well as for a position or location, which is how link_construct recognises
// targets that need an explicit body.
const Url* LinkTarget::url() const {
  const auto* d = std::get_if<Destination>(&v);
  return d == nullptr ? nullptr : std::get_if<Url>(&d->v);
}

bool operator==(const LinkTarget& a, const LinkTarget& b) {
  // Differing alternatives must be ruled out first, since std::get on b throws when it holds
  // another alternative than a.
  if (a.v.index() != b.v.index()) return false;
  if (const auto* l = std::get_if<LabelValue>(&a.v)) return *l == std::get<LabelValue>(b.v);
  return std::get<Destination>(a.v) == std::get<Destination>(b.v);
}

// ---- Casts ----

HintedStrResult<Url> Cast<Url>::from(const Value& v) {
  auto s = Cast<Str>::from(v);
  if (!s) return std::unexpected(std::move(s.error()));
  auto url = Url::checked(s->text.view());
  if (!url) return std::unexpected(HintedString(std::move(url.error())));
  return std::move(*url);
}

Value Cast<Destination>::into(const Destination& d) {
  if (const auto* u = std::get_if<Url>(&d.v)) return Cast<Url>::into(*u);
  if (const auto* p = std::get_if<PagedPosition>(&d.v)) return Value(paged_position_dict(*p));
  // Location is the one alternative left here. A new kind of destination needs its own branch
  // above, or std::get throws; the hash and debug functions end the same way.
  return Cast<Location>::into(std::get<Location>(d.v));
}

// Looks at the kind of value, not at whether it is well formed. An empty string is castable, yet
// from rejects it, so the user sees the specific URL message instead of a general type mismatch.
bool Cast<Destination>::castable(const Value& v) {
  return Cast<Str>::castable(v) || v.kind() == Value::Kind::Dict || Cast<Location>::castable(v);
}

HintedStrResult<Destination> Cast<Destination>::from(const Value& v) {
  if (Cast<Str>::castable(v)) {
    auto u = Cast<Url>::from(v);
    if (!u) return std::unexpected(std::move(u.error()));
    return Destination{std::move(*u)};
  }
  if (v.kind() == Value::Kind::Dict) {
    auto p = paged_position_from_value(v);
    if (!p) return std::unexpected(std::move(p.error()));
    return Destination{*p};
  }
  if (Cast<Location>::castable(v)) return Destination{*Cast<Location>::from(v)};
  return std::unexpected(info().error(v));
}

CastInfo Cast<Destination>::info() {
  return CastInfo::of(Value::Kind::Str) + CastInfo::of(Value::Kind::Dict) + Cast<Location>::info();
}

Value Cast<LinkTarget>::into(const LinkTarget& t) {
  if (const auto* l = std::get_if<LabelValue>(&t.v)) return Value(*l);
  return Cast<Destination>::into(std::get<Destination>(t.v));
}

bool Cast<LinkTarget>::castable(const Value& v) {
  return v.kind() == Value::Kind::Label || Cast<Destination>::castable(v);
}

HintedStrResult<LinkTarget> Cast<LinkTarget>::from(const Value& v) {
  if (const LabelValue* l = v.get_if<LabelValue>()) return LinkTarget{*l};
  if (Cast<Destination>::castable(v)) {
    auto d = Cast<Destination>::from(v);
    // Once a value counts as a destination, its own error is passed on; the general error below is
    // left for values of an unsuitable kind.
    if (!d) return std::unexpected(std::move(d.error()));
    return LinkTarget{std::move(*d)};
  }
  return std::unexpected(info().error(v));
}

CastInfo Cast<LinkTarget>::info() {
  return Cast<Destination>::info() + CastInfo::of(Value::Kind::Label);
}

// ---- Hashing and debug forms ----

void hash_value(utils::StableHasher& h, const Url& u) { h.write_str(u.view()); }

void hash_value(utils::StableHasher& h, const Destination& d) {
  // The index separates the alternatives before their data is added. A LinkTarget writes its own
  // index first, so a URL target contributes two such bytes before its text.
  h.write_u8(static_cast<std::uint8_t>(d.v.index()));
  if (const auto* u = std::get_if<Url>(&d.v)) {
    hash_value(h, *u);
  } else if (const auto* p = std::get_if<PagedPosition>(&d.v)) {
    p->hash(h);
  } else {
    h.write_u128(std::get<Location>(d.v).v);
  }
}

void hash_value(utils::StableHasher& h, const LinkTarget& t) {
  h.write_u8(static_cast<std::uint8_t>(t.v.index()));
  if (const auto* l = std::get_if<LabelValue>(&t.v)) {
    hash_value(h, *l);
  } else {
    hash_value(h, std::get<Destination>(t.v));
  }
}

void debug_value(std::string& out, Location l) {
  // The low bits suffice to tell a document's locations apart in a listing.
  out += "Location(" + std::to_string(l.v.lo & 0xFFFF) + ")";
}

void debug_value(std::string& out, const Destination& d) {
  if (const auto* u = std::get_if<Url>(&d.v)) {
    out += "Url(\"";
    out += u->view();
    out += "\")";
  } else if (const auto* p = std::get_if<PagedPosition>(&d.v)) {
    out += "Position(page " + std::to_string(p->page) + ", " + std::to_string(p->point.x.to_pt()) +
           "pt, " + std::to_string(p->point.y.to_pt()) + "pt)";
  } else {
    debug_value(out, std::get<Location>(d.v));
  }
}

void debug_value(std::string& out, const LinkTarget& t) {
  if (const auto* l = std::get_if<LabelValue>(&t.v)) {
    out += "Label(" + label_repr(*l) + ")";
  } else {
    out += "Dest(";
    debug_value(out, std::get<Destination>(t.v));
    out += ")";
  }
}

// ---- Content ----

Content link_body_from_url(const Url& url) {
  // Shows a contact link without its scheme: "tel:123" becomes the text "123". Other URLs are
  // shown in full, and the link's target keeps the scheme in either case.
  const auto scheme = url_contact_scheme(url.view());
  TextElem text;
  text.text = Str{scheme ? SharedString(scheme->second) : url.text};
  return Content::make(std::move(text));
}

Content link_from_url(Url url) {
  // The body has to be made first, because the next line moves the URL into the target.
  Content body = link_body_from_url(url);
  return Content::make(LinkElem{LinkTarget{Destination{std::move(url)}}, std::move(body)});
}

Content linked(Content body, Destination dest, std::optional<Str> alt) {
  LinkMarker marker;
  marker.body = std::move(body);
  marker.alt = std::move(alt);
  // Read from the marker, since body was moved into it, and before make consumes the marker in
  // turn. The marker thus takes the span of the content it wraps.
  const Span span = marker.body->span();
  Content made = Content::make(std::move(marker));
  made.set_span(span);
  return LinkElem::set_current(std::move(made), std::optional<Destination>(std::move(dest)));
}

SourceResult<Content> link_construct(Engine&, Args& args) {
  auto dest = expect<LinkTarget>(args, "destination");
  if (!dest) return std::unexpected(std::move(dest.error()));
  Content body;
  // The pointer refers to the URL inside dest, so dest may be moved out only at the end, after the
  // fallback body is built from it. A label, position or location offers no text to show, which
  // makes the body argument required in the other branch.
  if (const Url* url = dest->url()) {
    auto given = eat<Content>(args);
    if (!given) return std::unexpected(std::move(given.error()));
    body = *given ? std::move(**given) : link_body_from_url(*url);
  } else {
    auto given = expect<Content>(args, "body");
    if (!given) return std::unexpected(std::move(given.error()));
    body = std::move(*given);
  }
  return Content::make(LinkElem{std::move(*dest), std::move(body)});
}

// Fails for any arguments, reporting at their span, so a script cannot build the element through
// this constructor.
SourceResult<Content> link_internal_construct(Engine&, Args& args) {
  return std::unexpected(
      Diagnostics({SourceDiagnostic::error(args.span(), "cannot be constructed manually")}));
}

template <>
const Locatable& capability_of<Locatable, LinkElem>() {
  static const Locatable c{};
  return c;
}
template <>
const Tagged& capability_of<Tagged, LinkMarker>() {
  static const Tagged c{};
  return c;
}

}  // namespace morvane::library
