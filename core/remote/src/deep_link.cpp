/*
 * Reads the app's own links into Show, Open or OpenUrl records and writes such records back as
 * links. parse sets the fragment aside, takes the action from the authority and the values from
 * the query; query_items splits the query before decode touches the pieces, so an encoded "&" or
 * "=" stays inside its value. Control characters are looked for after decoding, so an escape
 * cannot hide one. format goes the other way and passes each value through encode, whose output
 * decode turns back into the same text when that text is valid UTF-8. No state is kept between
 * calls.
 */
#include "quarnel/remote/deep_link.hpp"

#include <algorithm>

#include "quarnel/util/utf8.hpp"
#include "scheme_prefix.hpp"

namespace quarnel::remote {
namespace {

// The -1 lets decode test both digits of an escape before it consumes any of them.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "&", "=", "#", "%" and "?" are left out because they would split the query or start the
// fragment. "/" can stay, as a query is split only at "&" and "=".
bool kept_unencoded(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '/' || c == '_' || c == '~';
}

// C0 controls, DEL and the C1 controls. A NUL would end the path where the system reads it,
// and a newline or an escape belongs to no document's path or anchor a link should name.
bool has_control(std::string_view text) {
  // next moves pos past a whole code point, so a C1 control is recognised by its value; a test on
  // single bytes would also hit the continuation bytes of ordinary letters.
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t c = util::utf8::next(text, pos);
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
  }
  return false;
}

using Items = std::vector<std::pair<std::string, std::optional<std::string>>>;

// Null means the key is absent; an empty optional means the item had no "=" or its value did not
// decode. The first of several equal keys answers, even when a later one would be usable. The
// pointer leads into `items` and lives no longer than that list.
const std::optional<std::string>* first(const Items& items, std::string_view key) {
  for (const auto& [k, v] : items)
    if (k == key) return &v;
  return nullptr;
}

std::string link_with(std::string_view action, std::string_view path,
                      const std::optional<std::string>& anchor, bool broad) {
  std::string out = std::string(kScheme) + "://" + std::string(action) + "?path=" + encode(path);
  if (anchor) out += "&anchor=" + encode(*anchor);
  if (broad) out += "&broad=1";
  return out;
}

}  // namespace

std::string DeepLinkError::message() const {
  switch (kind) {
    case DeepLinkErrorKind::NotOurs:
      return "not a quarnel-studio link";
    case DeepLinkErrorKind::BadAction:
      return "unknown action \"" + text + "\"";
    case DeepLinkErrorKind::Missing:
      return "the link names no path";
    case DeepLinkErrorKind::NotAbsolute:
      return "not an absolute path: \"" + text + "\"";
  }
  return "not a quarnel-studio link";
}

std::optional<std::string> decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A "%" without two hexadecimal digits after it stays as written: "%41%zz%" gives "A%zz%". A
    // "+" is not turned into a space.
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
        hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  // Tested on the whole result, since one character may come from several escapes: "%C3%A9" is
  // accepted, "%C3" alone gives nothing.
  if (!util::utf8::is_valid(out)) return std::nullopt;
  return out;
}

std::string encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (kept_unencoded(c)) {
      out += c;
    } else {
      // A plain char may be negative for bytes from 0x80 up, and shifting it would index outside
      // kHex.
      const auto b = static_cast<unsigned char>(c);
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out;
}

Items query_items(std::string_view query) {
  Items items;
  std::size_t start = 0;
  // The last piece sets start to size + 1, which ends the loop; with "<" a query ending in "&"
  // would only lose an empty piece, which is skipped anyway.
  while (start <= query.size()) {
    std::size_t end = query.find('&', start);
    if (end == std::string_view::npos) end = query.size();
    const std::string_view piece = query.substr(start, end - start);
    start = end + 1;
    if (piece.empty()) continue;
    const std::size_t eq = piece.find('=');
    if (eq == std::string_view::npos) {
      // A key that does not decode becomes an empty key, which none of the lookups in parse asks
      // for.
      items.emplace_back(decode(piece).value_or(std::string()), std::nullopt);
    } else {
      items.emplace_back(decode(piece.substr(0, eq)).value_or(std::string()),
                         decode(piece.substr(eq + 1)));
    }
  }
  return items;
}

std::expected<ParsedDeepLink, DeepLinkError> parse(std::string_view link) {
  const std::size_t sep = link.find("://");
  if (sep == std::string_view::npos)
    return std::unexpected(DeepLinkError{DeepLinkErrorKind::NotOurs, {}});
  const std::string_view scheme = link.substr(0, sep);
  if (scheme != kScheme && scheme != kOlderScheme) {
    return std::unexpected(DeepLinkError{DeepLinkErrorKind::NotOurs, {}});
  }
  std::string_view rest = link.substr(sep + 3);

  std::optional<std::string> fragment_anchor;
  // Cut off before the query is searched, so that a "?" or "&" in the fragment is not read as part
  // of the query.
  if (const std::size_t hash = rest.find('#'); hash != std::string_view::npos) {
    if (auto f = decode(rest.substr(hash + 1)); f && !f->empty()) fragment_anchor = std::move(*f);
    rest = rest.substr(0, hash);
  }

  // The action ends at the first "/" or "?". In "open/x?path=/a" it is "open", and "/x" is passed
  // over.
  const std::size_t authority_end = std::min(rest.find_first_of("/?"), rest.size());
  std::string_view action = rest.substr(0, authority_end);
  if (const std::size_t at = action.rfind('@'); at != std::string_view::npos)
    action = action.substr(at + 1);
  if (const std::size_t colon = action.find(':'); colon != std::string_view::npos)
    action = action.substr(0, colon);

  const std::size_t question = rest.find('?', authority_end);
  const std::string_view query =
      question == std::string_view::npos ? std::string_view() : rest.substr(question + 1);

  const bool open = action == "open";
  if (!open && action != "show") {
    return std::unexpected(DeepLinkError{DeepLinkErrorKind::BadAction, std::string(action)});
  }
  const Items items = query_items(query);

  if (open) {
    // A url item that fails one of these tests is no error in itself: the link is then judged by
    // its path. For "show" a url item has no effect.
    if (const auto* url = first(items, "url");
        url && *url && !has_control(**url) && remote::https_with_host(**url)) {
      return ParsedDeepLink{OpenUrl{**url}};
    }
  }

  const auto* path = first(items, "path");
  // A path or an anchor holding a control character, written raw or percent-encoded, makes
  // the link unusable, as a missing path does: a NUL would end the path where the system
  // reads it, and a newline or an escape belongs to no path or heading a link should name.
  // The fragment counts even when an anchor item stands in for it.
  const auto unusable = [] {
    return std::unexpected(DeepLinkError{DeepLinkErrorKind::Missing, {}});
  };
  if (path == nullptr || !*path || (*path)->empty() || has_control(**path)) return unusable();
  if ((*path)->front() != '/')
    return std::unexpected(DeepLinkError{DeepLinkErrorKind::NotAbsolute, **path});

  if (fragment_anchor && has_control(*fragment_anchor)) return unusable();
  std::optional<std::string> anchor = std::move(fragment_anchor);
  // A usable anchor item replaces the fragment; an empty or undecodable one leaves the fragment's
  // anchor in place.
  if (const auto* a = first(items, "anchor"); a && *a && !(*a)->empty()) {
    if (has_control(**a)) return unusable();
    anchor = **a;
  }
  const auto* broad_item = first(items, "broad");
  const bool broad = broad_item != nullptr && *broad_item && **broad_item == "1";

  if (open) return ParsedDeepLink{Open{**path, std::move(anchor), broad}};
  return ParsedDeepLink{Show{**path, std::move(anchor), broad}};
}

std::string format(const ParsedDeepLink& link) {
  if (const auto* s = std::get_if<Show>(&link))
    return link_with("show", s->path, s->anchor, s->broad);
  if (const auto* o = std::get_if<Open>(&link))
    return link_with("open", o->path, o->anchor, o->broad);
  // std::get throws if the variant holds something other than OpenUrl, so a new kind of link needs
  // its own branch above.
  return std::string(kScheme) + "://open?url=" + encode(std::get<OpenUrl>(link).url);
}

}  // namespace quarnel::remote
