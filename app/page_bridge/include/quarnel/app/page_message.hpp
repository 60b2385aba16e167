#pragma once
// What the preview page reports: the accepted messages, their size limits and their
// decoding into typed messages.
//
// The web view side hands over each message as JSON text with the facts of the frame that
// posted it. A message is accepted only from the main frame of a page of the app's own
// scheme, as an object whose top-level strings keep within their limits; anything else, or
// anything that does not decode, is dropped without a trace.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "quarnel/app/find_model.hpp"
#include "quarnel/app/page_geometry.hpp"
#include "quarnel/app/page_value.hpp"

namespace quarnel::app::page_bridge {

namespace page_message {
struct Find {
  FindStatus status;
  bool operator==(const Find&) const = default;
};
struct Section {
  std::optional<std::string> id;
  bool operator==(const Section&) const = default;
};
struct ReadingFollow {
  bool following = true;
  bool operator==(const ReadingFollow&) const = default;
};
struct Annotate {
  PageValue body;
  bool operator==(const Annotate&) const = default;
};
struct ContextTarget {
  PageValue body;
  bool operator==(const ContextTarget&) const = default;
};
struct Note {
  std::string id;
  bool operator==(const Note&) const = default;
};
struct Tabs {
  std::vector<std::optional<std::string>> selected;
  bool operator==(const Tabs&) const = default;
};
struct Position {
  std::int64_t line = 0;
  bool operator==(const Position&) const = default;
};
struct CodeRef {
  std::string path;
  std::int64_t line = 0;
  bool operator==(const CodeRef&) const = default;
};
struct Copy {
  std::string text;
  bool operator==(const Copy&) const = default;
};
struct CopyImage {
  PageRect rect;
  bool operator==(const CopyImage&) const = default;
};
struct CopySection {
  std::string id;
  bool rich = false;
  bool operator==(const CopySection&) const = default;
};
struct LinkPreview {
  std::string href;
  bool operator==(const LinkPreview&) const = default;
};
struct LocalLink {
  std::string href;
  bool operator==(const LocalLink&) const = default;
};
struct InternalLink {
  std::string id;
  bool operator==(const InternalLink&) const = default;
};
struct RemoteImages {
  std::int64_t blocked = 0;
  bool operator==(const RemoteImages&) const = default;
};
struct Key {
  std::string command;
  std::int64_t count = 1;
  std::optional<std::string> register_name;
  std::optional<std::string> arg;
  bool operator==(const Key&) const = default;
};
struct Jump {
  PagePosition from;
  bool operator==(const Jump&) const = default;
};
// A type the page bridge does not know, for the app's own handler ("dragDiagram",
// "diagramZoom", "sideways"), with the whole body.
struct Platform {
  std::string type;
  PageValue body;
  bool operator==(const Platform&) const = default;
};
}  // namespace page_message

using PageMessage = std::variant<
    page_message::Find, page_message::Section, page_message::ReadingFollow, page_message::Annotate,
    page_message::ContextTarget, page_message::Note, page_message::Tabs, page_message::Position,
    page_message::CodeRef, page_message::Copy, page_message::CopyImage, page_message::CopySection,
    page_message::LinkPreview, page_message::LocalLink, page_message::InternalLink,
    page_message::RemoteImages, page_message::Key, page_message::Jump, page_message::Platform>;

// Where a message came from, as the web view reports it.
struct FrameFacts {
  bool main_frame = false;
  std::string scheme;  // the protocol of the frame's security origin, without ":"
};

namespace page_limits {
inline constexpr std::string_view kScheme = "qnv-preview";
// Members that carry whole texts, drawings or markup.
inline constexpr std::size_t kLargeString = 20'000'000;
inline constexpr std::size_t kString = 64'000;
// Strings nested deeper are not measured one by one, so the whole text is capped: room
// for one large member and the rest of a body.
inline constexpr std::size_t kMessageText = 21'000'000;
inline constexpr std::size_t kDepth = 64;
inline constexpr std::size_t kTabs = 1000;
inline constexpr std::size_t kTabChars = 500;
inline constexpr std::size_t kKeyCommandBytes = 64;
inline constexpr std::size_t kKeyArgBytes = 8192;
}  // namespace page_limits

// Parses the JSON text of a message body: an object, at most kMessageText bytes and kDepth
// levels deep, valid UTF-8. Anything else gives none.
std::optional<PageValue> parse_message_body(std::string_view json_text);

// Whether the message may be decoded at all: main frame, own scheme, an object whose
// top-level strings keep within their limits.
bool accepts(const PageValue& body, const FrameFacts& frame);

// The typed message of an accepted body; none without a string "type" or when a required
// member is missing or of the wrong kind.
std::optional<PageMessage> decode_page_message(const PageValue& body);

// All three steps, for the web view side.
std::optional<PageMessage> receive_page_message(std::string_view json_text,
                                                const FrameFacts& frame);

}  // namespace quarnel::app::page_bridge
