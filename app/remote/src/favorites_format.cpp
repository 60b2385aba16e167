/*
 * Turns the stored favorites JSON into Favorite values and back, without losing entries it can't
 * interpret. Reading checks the nesting, parses without exceptions and decodes the items one at a
 * time; an item that fails is kept as its own JSON text beside the decoded ones. Writing takes
 * both lists, so handing back what reading returned carries those entries into the next save. The
 * decoder refuses an item whole when a part of it is malformed, which is what leaves the item
 * intact for carrying along.
 */
#include <nlohmann/json.hpp>

#include "quarnel/app/favorites.hpp"
#include "quarnel/util/base64.hpp"

namespace quarnel::app::remote::favorites_format {
namespace {

using json = nlohmann::json;

// Judged on the text before a tree is built, so neither the parser nor a later dump of a
// carried-along item recurses on hostile nesting.
bool nests_deeper_than(std::string_view text, int limit) {
  int depth = 0;
  // Brackets inside a string don't nest, so strings are followed with their escapes: in "a\"[" the
  // escaped quote doesn't end the string and the bracket after it isn't counted.
  bool in_string = false, escaped = false;
  for (const char c : text) {
    if (in_string) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      // With limit 2, "[[1]]" passes because depth peaks at 2, and "[[[1]]]" is stopped at its
      // third bracket.
      if (++depth > limit) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

std::optional<json> parse(std::string_view text) {
  if (nests_deeper_than(text, kMaxDepth)) return std::nullopt;
  json value = json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  // With exceptions off, nlohmann reports a syntax error as a discarded value.
  if (value.is_discarded()) return std::nullopt;
  return value;
}

// Compact, keys sorted (nlohmann's objects are ordered maps), "/" left as it is; text that
// is not UTF-8 (a file name can be anything) is written with replacement characters rather
// than dropping the whole save.
std::string dump(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

bool is_uuid(const std::string& s) {
  if (s.size() != 36) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!std::isxdigit(static_cast<unsigned char>(c))) {
      return false;
    }
  }
  return true;
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Missing and null read as false; anything else must be a Boolean.
std::optional<bool> flag(const json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return false;
  if (!it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}

// Points into the object, so the result is good only while that JSON value lives unchanged. Null
// covers a missing key and a value of another type alike.
const std::string* text(const json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return nullptr;
  return it->get_ptr<const std::string*>();
}

std::optional<Favorite> decode(const json& object) {
  if (!object.is_object()) return std::nullopt;
  const std::string* id = text(object, "id");
  const std::string* name = text(object, "name");
  if (!id || !is_uuid(*id) || !name) return std::nullopt;
  auto keep = flag(object, "keepOffline");
  auto with_token = flag(object, "addedWithToken");
  // Tests whether the flags could be read, not their values: "keepOffline": false passes here,
  // "keepOffline": 0 doesn't.
  if (!keep || !with_token) return std::nullopt;
  Favorite f;
  f.id = upper(*id);
  f.name = *name;
  f.added_with_token = *with_token;
  // The presence of "local" decides the kind: if its value is malformed, even null, the item is
  // refused and "remote" isn't tried.
  if (const auto local = object.find("local"); local != object.end()) {
    if (!local->is_object()) return std::nullopt;
    const std::string* bookmark = text(*local, "bookmark");
    const std::string* path = text(*local, "path");
    const auto is_folder = local->find("isFolder");
    if (!bookmark || !path || is_folder == local->end() || !is_folder->is_boolean())
      return std::nullopt;
    auto bytes = util::base64::decode(*bookmark);
    if (!bytes) return std::nullopt;
    f.place = Favorite::Local{std::move(*bytes), is_folder->get<bool>(), *path};
    f.keep_offline = false;  // a local favorite has no copy to keep
    return f;
  }
  const auto remote = object.find("remote");
  if (remote == object.end() || !remote->is_object()) return std::nullopt;
  const std::string* forge = text(*remote, "forge");
  if (!forge) return std::nullopt;
  Favorite::Remote r;
  if (*forge == "github")
    r.forge = core_api::RemoteForge::github;
  else if (*forge == "gitlab")
    r.forge = core_api::RemoteForge::gitlab;
  else
    return std::nullopt;  // "Unknown forge …": carried along by the caller
  const std::string* url = text(*remote, "url");
  const std::string* host = text(*remote, "host");
  if (!url || !host) return std::nullopt;
  r.url = *url;
  r.host = *host;
  f.place = std::move(r);
  f.keep_offline = *keep;
  return f;
}

json encode(const Favorite& f) {
  json out = json::object();
  out["id"] = f.id;
  out["name"] = f.name;
  out["addedWithToken"] = f.added_with_token;
  if (const auto* local = f.local()) {
    out["keepOffline"] = false;
    // Each inner pair starts with a string, which makes nlohmann build an object from the list
    // instead of an array.
    out["local"] = {{"bookmark", util::base64::encode(local->bookmark)},
                    {"isFolder", local->is_folder},
                    {"path", local->path}};
  } else if (const auto* remote = f.remote()) {
    out["keepOffline"] = f.keep_offline;
    out["remote"] = {
        {"forge", remote->forge == core_api::RemoteForge::gitlab ? "gitlab" : "github"},
        {"host", remote->host},
        {"url", remote->url}};
  }
  return out;
}

}  // namespace

std::optional<Favorite> decode(std::string_view favorite_json) {
  auto value = parse(favorite_json);
  if (!value) return std::nullopt;
  return decode(*value);
}

Read read(std::string_view stored) {
  Read out;
  auto value = parse(stored);
  // An empty top-level object is set aside too, while {"items": []} is a good, empty list.
  if (!value || !value->is_object() || value->empty()) {
    out.set_aside = true;
    return out;
  }
  const auto items = value->find("items");
  if (items == value->end() || !items->is_array()) {
    out.set_aside = true;
    return out;
  }
  // An unreadable element is dumped from the parsed tree, so it is kept compact with sorted keys,
  // not byte for byte as stored.
  for (const json& element : *items) {
    if (auto favorite = decode(element))
      out.items.push_back(std::move(*favorite));
    else
      out.unreadable.push_back(dump(element));
  }
  return out;
}

// Decoded items come first and carried ones after: a stored list A, x, B with x unreadable is
// written as A, B, x. A kept text that doesn't parse or nests too deeply is left out.
std::optional<std::string> write(const std::vector<Favorite>& items,
                                 const std::vector<std::string>& unreadable) {
  json array = json::array();
  for (const Favorite& f : items) array.push_back(encode(f));
  for (const std::string& kept : unreadable)
    if (auto value = parse(kept)) array.push_back(std::move(*value));
  json object = json::object();
  object["items"] = std::move(array);
  object["version"] = 1;
  return dump(object);
}

}  // namespace quarnel::app::remote::favorites_format
