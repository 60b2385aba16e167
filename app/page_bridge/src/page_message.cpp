/*
 * Turns the JSON text a page posts into one typed message, or none. receive_page_message() is the
 * full path: frame check, parsing with parse_message_body, size limits in accepts(), then
 * decode_page_message(), which picks the message by its "type" string. A message lacking a
 * required field is dropped whole, while optional fields get a default. No state is held, so each
 * message stands alone.
 */
#include "quarnel/app/page_message.hpp"

#include <array>
#include <cmath>

#include "json_read.hpp"

namespace quarnel::app::page_bridge {

namespace jr = json_read;
namespace pm = page_message;

namespace {

// These keys may carry whole documents or drawings, so accepts() gives them the larger limit.
bool is_large_member(std::string_view key) {
  return key == "text" || key == "svg" || key == "html";
}

std::optional<std::string> required_string(const PageValue& body, std::string_view key) {
  return jr::string(jr::member(body, key));
}

// An entry that is not a string becomes none but keeps its place, so positions still match the
// page's: ["a", null, "b"] gives three entries. Entries past kTabs are ignored, and long names are
// cut.
std::optional<pm::Tabs> decode_tabs(const PageValue& body) {
  const PageValue* selected = jr::member(body, "selected");
  if (!selected || !selected->is_array()) return std::nullopt;
  pm::Tabs tabs;
  const std::size_t n = std::min(selected->size(), page_limits::kTabs);
  tabs.selected.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const PageValue& e = (*selected)[i];
    if (e.is_string())
      tabs.selected.emplace_back(
          std::string(jr::first_chars(e.get_ref<const std::string&>(), page_limits::kTabChars)));
    else
      tabs.selected.emplace_back(std::nullopt);
  }
  return tabs;
}

std::optional<pm::CopyImage> decode_copy_image(const PageValue& body) {
  const PageValue* rect = jr::member(body, "rect");
  if (!rect || !rect->is_object()) return std::nullopt;
  std::array<double, 4> v{};
  const std::array<std::string_view, 4> keys = {"x", "y", "width", "height"};
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const auto n = jr::number(jr::member(rect, keys[i]));
    if (!n) return std::nullopt;
    v[i] = *n;
  }
  // Written as a negated test so that NaN fails too. x and y may be negative.
  if (!(v[2] > 0) || !(v[3] > 0)) return std::nullopt;
  return pm::CopyImage{PageRect{v[0], v[1], v[2], v[3]}};
}

std::optional<pm::Key> decode_key(const PageValue& body) {
  auto command = required_string(body, "command");
  // Too long a command is refused, not cut, since a shortened one could name something else. The
  // same goes for the argument below.
  if (!command || command->size() > page_limits::kKeyCommandBytes) return std::nullopt;
  pm::Key key;
  key.command = std::move(*command);
  if (auto arg = jr::string(jr::member(body, "arg"))) {
    if (arg->size() > page_limits::kKeyArgBytes) return std::nullopt;
    key.arg = std::move(*arg);
  }
  // A key pressed without a count acts once.
  key.count = jr::integer(jr::member(body, "count")).value_or(1);
  if (auto reg = jr::string(jr::member(body, "register")); reg && !reg->empty())
    key.register_name = std::string(jr::first_chars(*reg, 1));
  return key;
}

}  // namespace

// Sizes are in bytes, not characters. One oversized string refuses the whole message.
bool accepts(const PageValue& body, const FrameFacts& frame) {
  if (!frame.main_frame || frame.scheme != page_limits::kScheme) return false;
  if (!body.is_object()) return false;
  // Only top-level strings are measured; nested values are bounded by the cap on the
  // whole text, which parse_message_body applies.
  for (const auto& [key, value] : body.items()) {
    if (!value.is_string()) continue;
    const std::size_t limit =
        is_large_member(key) ? page_limits::kLargeString : page_limits::kString;
    if (value.get_ref<const std::string&>().size() > limit) return false;
  }
  return true;
}

// Expects a body that accepts() has already passed, as sizes are for the most part not checked
// again here.
std::optional<PageMessage> decode_page_message(const PageValue& body) {
  const auto type = required_string(body, "type");
  if (!type) return std::nullopt;
  const std::string& t = *type;

  if (t == "find") return pm::Find{FindStatus::from(&body)};
  // The id is optional here: without one the message still goes through, carrying none.
  if (t == "section") return pm::Section{jr::string(jr::member(body, "id"))};
  // A missing or unreadable flag means that following is on.
  if (t == "readingFollow")
    return pm::ReadingFollow{jr::boolean(jr::member(body, "following")).value_or(true)};
  // The whole body is kept for annotate and contextTarget, and its fields are not checked here.
  if (t == "annotate") return pm::Annotate{body};
  if (t == "contextTarget") return pm::ContextTarget{body};
  if (t == "note") {
    auto id = required_string(body, "id");
    if (!id) return std::nullopt;
    return pm::Note{std::move(*id)};
  }
  if (t == "tabs") {
    auto tabs = decode_tabs(body);
    if (!tabs) return std::nullopt;
    return std::move(*tabs);
  }
  if (t == "position") {
    const auto line = jr::integer(jr::member(body, "line"));
    if (!line) return std::nullopt;
    return pm::Position{*line};
  }
  if (t == "codeRef") {
    auto path = required_string(body, "path");
    const auto line = jr::integer(jr::member(body, "line"));
    if (!path || !line) return std::nullopt;
    return pm::CodeRef{std::move(*path), *line};
  }
  if (t == "copy") {
    auto text = required_string(body, "text");
    if (!text) return std::nullopt;
    return pm::Copy{std::move(*text)};
  }
  if (t == "copyImage") {
    auto image = decode_copy_image(body);
    if (!image) return std::nullopt;
    return *image;
  }
  if (t == "copySection") {
    auto id = required_string(body, "id");
    if (!id) return std::nullopt;
    return pm::CopySection{std::move(*id), jr::boolean(jr::member(body, "rich")).value_or(false)};
  }
  // Both types carry just an address and share its check; the type is compared again to choose the
  // result.
  if (t == "linkPreview" || t == "localLink") {
    auto href = required_string(body, "href");
    if (!href) return std::nullopt;
    if (t == "linkPreview") return pm::LinkPreview{std::move(*href)};
    return pm::LocalLink{std::move(*href)};
  }
  if (t == "internalLink") {
    auto id = required_string(body, "id");
    if (!id) return std::nullopt;
    return pm::InternalLink{std::move(*id)};
  }
  if (t == "remoteImages")
    return pm::RemoteImages{jr::integer(jr::member(body, "blocked")).value_or(0)};
  if (t == "key") {
    auto key = decode_key(body);
    if (!key) return std::nullopt;
    return std::move(*key);
  }
  if (t == "jump") {
    // PagePosition::from() refuses a line of 0 or less, which drops the jump. The position message
    // above has no such test.
    const auto from = PagePosition::from(jr::member(body, "from"));
    if (!from) return std::nullopt;
    return pm::Jump{*from};
  }
  // A type not known here is no error: it is passed on with its name and full body. A misspelled
  // type therefore arrives as a Platform message and not as none.
  return pm::Platform{t, body};
}

std::optional<PageMessage> receive_page_message(std::string_view json_text,
                                                const FrameFacts& frame) {
  // The frame is checked before the text is even parsed: a subframe costs nothing.
  if (!frame.main_frame || frame.scheme != page_limits::kScheme) return std::nullopt;
  auto body = parse_message_body(json_text);
  // accepts() tests the frame again because it can also be called on its own.
  if (!body || !accepts(*body, frame)) return std::nullopt;
  return decode_page_message(*body);
}

}  // namespace quarnel::app::page_bridge
