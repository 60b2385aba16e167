/*
 * Stores a folder window as JSON text and reads it back, with file URLs percent-encoded in
 * between. encode writes the folder, an optional page, the follow flag and the tab.
 * decode_folder_target checks size, syntax, keys and then each value, and returns the first error
 * it meets. The hash lets targets serve as keys in unordered containers.
 */
#include "quarnel/app/folder_target.hpp"

#include <climits>
#include <functional>
#include <nlohmann/json.hpp>

namespace quarnel::app::model {
namespace {

using json = nlohmann::json;

// A stored window is a few hundred bytes; anything far larger is not one of ours, and the
// cap also bounds how deep the parser can nest.
constexpr std::size_t kMaxCodedBytes = 64 * 1024;
// No path the system can open is longer.
constexpr std::size_t kMaxPathBytes = PATH_MAX;

// The slash is included so that path separators stay readable in the encoded URL.
bool unreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~' || c == '/';
}

int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_scheme(std::string_view s) {
  if (s.empty() || !((s[0] >= 'a' && s[0] <= 'z') || (s[0] >= 'A' && s[0] <= 'Z'))) return false;
  for (char c : s) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '+' || c == '-' || c == '.';
    if (!ok) return false;
  }
  return true;
}

// Accepts 36 characters with dashes at 8, 13, 18 and 23 and hex digits elsewhere. Letters are
// raised to upper case, so two spellings of one UUID decode to the same tab.
std::optional<std::string> canonical_uuid(std::string_view text) {
  if (text.size() != 36) return std::nullopt;
  std::string out(text);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash) {
      if (out[i] != '-') return std::nullopt;
      continue;
    }
    if (hex(out[i]) < 0) return std::nullopt;
    if (out[i] >= 'a' && out[i] <= 'f') out[i] = static_cast<char>(out[i] - 'a' + 'A');
  }
  return out;
}

// Invalid UTF-8 is replaced rather than thrown on.
std::string quoted(const std::string& text) {
  return json(text).dump(-1, ' ', false, json::error_handler_t::replace);
}

FolderTargetError error(FolderTargetError::Kind kind, std::string message) {
  return {kind, std::move(message)};
}

// The key must be present, because find is dereferenced without a check; decode_folder_target
// makes sure of that first.
std::expected<files::Url, FolderTargetError> url_at(const json& object, const char* key) {
  const auto& value = *object.find(key);
  if (!value.is_string())
    return std::unexpected(
        error(FolderTargetError::Kind::wrong_kind, std::string("\"") + key + "\" is not a URL."));
  const auto& text = value.get_ref<const std::string&>();
  auto url = url_from_text(text);
  if (!url)
    return std::unexpected(
        error(FolderTargetError::Kind::wrong_kind, std::string("\"") + key + "\" is not a URL."));
  // Measured after percent-decoding, so escapes, three characters for one byte, don't count
  // against the limit.
  if (url->path().size() > kMaxPathBytes)
    return std::unexpected(
        error(FolderTargetError::Kind::too_long, std::string("\"") + key + "\" is too long."));
  return *url;
}

}  // namespace

std::string url_text(const files::Url& url) {
  if (!url.is_file()) return url.path();
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "file://";
  out.reserve(out.size() + url.path().size());
  for (unsigned char c : url.path()) {
    if (unreserved(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::optional<files::Url> url_from_text(std::string_view text) {
  constexpr std::string_view kFile = "file://";
  if (text.size() >= kFile.size() && text.substr(0, kFile.size()) == kFile) {
    std::string_view rest = text.substr(kFile.size());
    if (rest.substr(0, 9) == "localhost") rest.remove_prefix(9);
    if (rest.empty() || rest[0] != '/') return std::nullopt;
    std::string path;
    path.reserve(rest.size());
    for (std::size_t i = 0; i < rest.size(); ++i) {
      if (rest[i] == '%') {
        // Both digits must be there: in "/%4" the escape starts at 1 and 1 + 2 reaches the size of
        // 3, so the text is refused.
        if (i + 2 >= rest.size() || hex(rest[i + 1]) < 0 || hex(rest[i + 2]) < 0)
          return std::nullopt;
        path += static_cast<char>(hex(rest[i + 1]) * 16 + hex(rest[i + 2]));
        i += 2;
      } else if (rest[i] == '?' || rest[i] == '#') {
        break;
      } else {
        path += rest[i];
      }
    }
    // "%00" can put a zero byte in the path, and system calls would take the name as ending there.
    if (path.find('\0') != std::string::npos) return std::nullopt;
    return files::Url::file(std::move(path));
  }
  const auto colon = text.find(':');
  // A plain path such as "/tmp/a" has no scheme and is refused.
  if (colon == std::string_view::npos || !is_scheme(text.substr(0, colon))) return std::nullopt;
  return files::Url::other(std::string(text));
}

// The anchor and compare fields aren't written, so a decoded target has them as FolderTarget
// initialises them.
std::string encode(const FolderTarget& target) {
  // Written as text: a JSON object would sort its keys.
  std::string text = "{\"folder\":" + quoted(url_text(target.folder));
  if (target.page) text += ",\"page\":" + quoted(url_text(*target.page));
  text += ",\"follow\":";
  text += target.follow ? "true" : "false";
  text += ",\"tab\":" + quoted(target.tab) + "}";
  return text;
}

std::expected<FolderTarget, FolderTargetError> decode_folder_target(std::string_view text) {
  if (text.size() > kMaxCodedBytes)
    return std::unexpected(
        error(FolderTargetError::Kind::too_long, "The stored window is too large."));
  // With exceptions off, bad syntax yields a discarded value, which the next test reports as
  // not_json.
  const json object = json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (object.is_discarded() || !object.is_object())
    return std::unexpected(
        error(FolderTargetError::Kind::not_json, "The stored window is not a JSON object."));
  // Settles that these keys exist, so the find calls below can be dereferenced directly. page is
  // left out because encode omits it when there is none.
  for (const char* key : {"folder", "follow", "tab"}) {
    if (!object.contains(key))
      return std::unexpected(error(FolderTargetError::Kind::missing_key,
                                   std::string("No value for \"") + key + "\"."));
  }
  FolderTarget target;
  auto folder = url_at(object, "folder");
  if (!folder) return std::unexpected(folder.error());
  target.folder = std::move(*folder);
  // A null page is read the same as an absent one.
  if (auto page_value = object.find("page"); page_value != object.end() && !page_value->is_null()) {
    auto page = url_at(object, "page");
    if (!page) return std::unexpected(page.error());
    target.page = std::move(*page);
  }
  const auto& follow = *object.find("follow");
  if (!follow.is_boolean())
    return std::unexpected(
        error(FolderTargetError::Kind::wrong_kind, "\"follow\" is not a Boolean."));
  target.follow = follow.get<bool>();
  const auto& tab = *object.find("tab");
  std::optional<std::string> uuid;
  if (tab.is_string()) uuid = canonical_uuid(tab.get_ref<const std::string&>());
  if (!uuid)
    return std::unexpected(error(FolderTargetError::Kind::wrong_kind, "\"tab\" is not a UUID."));
  target.tab = std::move(*uuid);
  return target;
}

// Equal targets must hash equally, so a field may be mixed in here only if equality compares it
// too.
std::size_t FolderTargetHash::operator()(const FolderTarget& t) const noexcept {
  std::size_t h = 0;
  // Shifting the running value makes order count, so swapping two fields' values normally changes
  // the hash.
  auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
  const std::hash<std::string> text;
  mix(t.folder.is_file());
  mix(text(t.folder.path()));
  // Whether an optional is set is mixed in as well, which helps tell an absent value from an empty
  // one.
  mix(t.page.has_value());
  if (t.page) {
    mix(t.page->is_file());
    mix(text(t.page->path()));
  }
  mix(t.follow);
  mix(text(t.tab));
  mix(t.anchor.has_value());
  if (t.anchor) mix(text(*t.anchor));
  mix(t.compare.has_value());
  if (t.compare) {
    mix(static_cast<std::size_t>(t.compare->kind));
    mix(text(t.compare->name));
    mix(std::hash<std::int64_t>{}(t.compare->number));
  }
  return h;
}

}  // namespace quarnel::app::model
