#pragma once
// Links of the application's own URL scheme, through which other programs ask it to show
// or open a document or folder, or to open a web page:
//   quarnel-studio://show?path=/a%20b/c.md&anchor=intro&broad=1
//   quarnel-studio://open?url=https%3A//example.org/
// and the percent coding they share with the remote-link reader.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quarnel::remote {

// The scheme links are written with, and the older one still read.
inline constexpr std::string_view kScheme = "quarnel-studio";
inline constexpr std::string_view kOlderScheme = "quarnel-view";

struct Show {
  std::string path;  // absolute
  std::optional<std::string> anchor;
  bool broad = false;
  bool operator==(const Show&) const = default;
};

struct Open {
  std::string path;  // absolute
  std::optional<std::string> anchor;
  bool broad = false;
  bool operator==(const Open&) const = default;
};

struct OpenUrl {
  std::string url;  // an HTTPS address with a host
  bool operator==(const OpenUrl&) const = default;
};

// The alternatives in wire order (show 1, open 2, openUrl 3).
using ParsedDeepLink = std::variant<Show, Open, OpenUrl>;

enum class DeepLinkErrorKind { NotOurs, BadAction, Missing, NotAbsolute };

struct DeepLinkError {
  DeepLinkErrorKind kind = DeepLinkErrorKind::NotOurs;
  std::string text;  // the action (BadAction) or the path (NotAbsolute) as read
  std::string message() const;
  bool operator==(const DeepLinkError&) const = default;
};

std::expected<ParsedDeepLink, DeepLinkError> parse(std::string_view link);

// Always written with kScheme.
std::string format(const ParsedDeepLink& link);

// "%" and two hexadecimal digits become that byte; every other byte, "+" and a "%" without
// two digits behind it included, stays. Nothing when the result is not UTF-8.
std::optional<std::string> decode(std::string_view text);

// Every byte but ASCII letters, digits and "-._~/" as "%" and two upper-case digits.
std::string encode(std::string_view text);

// The "&"-separated items of a query in order; a key that does not decode is empty, a
// value that does not decode or a piece without "=" is absent. `parse` refuses a link whose
// path or anchor decodes to a control character (C0, DEL, C1) as Missing, the fragment's
// anchor included; an address holding one is no address.
std::vector<std::pair<std::string, std::optional<std::string>>> query_items(std::string_view query);

}  // namespace quarnel::remote
