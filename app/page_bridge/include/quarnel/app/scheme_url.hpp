#pragma once
// The URL reading the preview's scheme handler, its link policy and the redirect rules
// share: absolute URLs taken apart without resolving anything, percent escapes decoded
// strictly (a malformed escape or a decoded NUL makes the piece unreadable, never a
// shortened path). Linear in the input; nothing is allocated beyond its length.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel::app::page_bridge {

struct ParsedUrl {
  std::string scheme;          // as written; compare lower-cased where case does not matter
  bool has_authority = false;  // "//" followed the scheme
  std::string host;            // percent-decoded; an IPv6 address without its brackets
  bool ipv6_host = false;
  std::optional<std::uint16_t> port;  // when the URL names one
  std::string raw_path;               // still percent-encoded
  std::optional<std::string> raw_query;
  std::optional<std::string> fragment;  // still percent-encoded
};

// The URL as written, up to its fragment.
std::string_view without_fragment(std::string_view text);

// Nothing when there is no scheme, the port is not a number up to 65,535, or the host has
// a malformed escape.
std::optional<ParsedUrl> parse_url(std::string_view text);

// Nothing on a malformed escape ("%zz", a trailing "%") or when a NUL would come out.
std::optional<std::string> percent_decode(std::string_view text);

// Escapes what a path may not carry bare; "/" stays.
std::string percent_encode_path(std::string_view path);

struct QueryItem {
  std::string name;
  std::optional<std::string> value;  // absent for an item without "="
};

// The items of a query in order, names and values decoded ("+" stays "+"); an item that
// does not decode is skipped.
std::vector<QueryItem> query_items(std::string_view raw_query);

std::string ascii_lower(std::string_view text);

}  // namespace quarnel::app::page_bridge
