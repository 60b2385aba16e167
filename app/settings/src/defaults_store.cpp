/*
 * Keeps settings as one JSON object in memory and saves it to a file as a version number plus the
 * values. The constructor loads the file and records how that went, which later decides whether
 * saving is possible. Typed setters go through store(), which skips equal values, schedules a
 * delayed write and then announces the key; typed getters give none on a missing key or a value of
 * another type. Changes gather until the timer, an explicit flush() or the destructor writes them.
 */
#include "quarnel/app/defaults_store.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <nlohmann/json.hpp>

#include "quarnel/app/log.hpp"
#include "quarnel/app/xdg.hpp"
#include "quarnel/util/base64.hpp"
#include "quarnel/util/fsutil.hpp"
#include "quarnel/util/utf8.hpp"

namespace quarnel::app::settings {
namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

// Data values are objects with this one member, holding Base64: JSON has no bytes.
constexpr const char* kDataTag = "qnv.data";
// Far above what the app stores (small stores are capped at 300 entries each); a bigger
// file is not ours to load into memory.
constexpr std::uint64_t kFileLimit = 32 * 1024 * 1024;
// Nesting deeper than this is refused when parsing, so a hostile file cannot exhaust the stack.
constexpr int kMaxDepth = 64;

// Used for keys as well as values, on writing and on lookup, so a key with invalid UTF-8 still
// finds the entry it was stored under.
std::string text(std::string_view s) {
  return util::utf8::is_valid(s) ? std::string(s) : util::utf8::lossy(s);
}

// Counts open brackets without parsing. 64 nested arrays pass and the 65th is refused. Brackets
// inside strings do not count, which is why quotes and backslash escapes are followed.
bool too_deep(std::string_view text_in) {
  int depth = 0;
  bool in_string = false, escaped = false;
  for (char c : text_in) {
    if (in_string) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        in_string = false;
      continue;
    }
    if (c == '"')
      in_string = true;
    else if (c == '[' || c == '{') {
      if (++depth > kMaxDepth) return true;
    } else if (c == ']' || c == '}')
      --depth;
  }
  return false;
}

// Malformed text and too deep nesting both give none; the depth test has to run before the parser
// sees the bytes.
std::optional<Json> parse(std::string_view bytes) {
  if (too_deep(bytes)) return std::nullopt;
  Json j = Json::parse(bytes.begin(), bytes.end(), nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded()) return std::nullopt;
  return j;
}

// The contains test must come before the lookup: operator[] on a const object requires the key to
// exist.
bool is_data(const Json& v) {
  return v.is_object() && v.size() == 1 && v.contains(kDataTag) && v[kDataTag].is_string();
}

std::optional<std::string> data_of(const Json& v) {
  if (!is_data(v)) return std::nullopt;
  return util::base64::decode(v[kDataTag].get_ref<const std::string&>());
}

Json data_value(std::string_view bytes) { return Json{{kDataTag, util::base64::encode(bytes)}}; }

}  // namespace

struct DefaultsStore::Values {
  Json object = Json::object();
};
struct DefaultsStore::Value {
  Json v;
};

fs::path DefaultsStore::default_file() { return runtime::xdg::app_config_dir() / kFileName; }

DefaultsStore::DefaultsStore(fs::path file, runtime::Executor& main)
    : file_(std::move(file)), main_(main), values_(std::make_unique<Values>()) {
  load();
}

// Saves what the timer has not yet written. There is no caller to take the error; flush() has
// logged a failed write by then.
DefaultsStore::~DefaultsStore() {
  if (dirty_) (void)flush();
}

// Ends in one of five states: fresh, loaded, newer_format, set_aside or kept. Except for loaded,
// the values start empty.
void DefaultsStore::load() {
  struct stat st {};
  // lstat looks at the path itself, so a dangling symbolic link does not count as a missing file.
  // Errors other than ENOENT carry on to the read below.
  if (::lstat(file_.c_str(), &st) != 0 && errno == ENOENT) {
    opened_ = Opened::fresh;
    return;
  }
  auto bytes = util::fsutil::read_limited(file_, kFileLimit);
  std::optional<Json> j;
  if (bytes) j = parse(*bytes);
  // Checked before the shape of the values, because a newer format may arrange them differently
  // and its file must not be renamed as broken.
  if (j && j->is_object() && j->contains("version") && (*j)["version"].is_number_integer() &&
      (*j)["version"].get<long long>() > kFormatVersion) {
    opened_ = Opened::newer_format;
    problem_ =
        "The settings were saved by a newer version of Quarnel Studio. Update the app to change them.";
    runtime::log::runtime.error("settings file of a newer format; changes will not be saved");
    return;
  }
  if (j && j->is_object() && j->contains("values") && (*j)["values"].is_object() &&
      j->contains("version") && (*j)["version"].is_number_integer()) {
    values_->object = std::move((*j)["values"]);
    opened_ = Opened::loaded;
    return;
  }
  // Not ours, broken, or unreadable: keep it for the user under another name, start empty.
  for (int n = 0; n < 100; ++n) {
    fs::path aside = file_;
    aside += n == 0 ? std::string(".unreadable") : ".unreadable-" + std::to_string(n);
    struct stat taken {};
    // rename would replace an existing file, so a name already taken by an earlier copy is
    // skipped.
    if (::lstat(aside.c_str(), &taken) == 0) continue;
    if (::rename(file_.c_str(), aside.c_str()) == 0) {
      opened_ = Opened::set_aside;
      runtime::log::runtime.error("settings file could not be read and was set aside");
      return;
    }
    break;
  }
  opened_ = Opened::kept;
  problem_ = "The settings file can't be read, so changes to settings will not be saved.";
  runtime::log::runtime.error(
      "settings file could not be read or set aside; changes will not be saved");
}

bool DefaultsStore::has(std::string_view key) const { return values_->object.contains(text(key)); }

namespace {
// The pointer leads into the stored object and is good only until that object changes. Null when
// the key is absent.
const Json* find(const Json& object, std::string_view key) {
  auto it = object.find(text(key));
  return it == object.end() ? nullptr : &*it;
}
}  // namespace

std::optional<std::string> DefaultsStore::string(std::string_view key) const {
  const Json* v = find(values_->object, key);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

std::optional<bool> DefaultsStore::boolean(std::string_view key) const {
  const Json* v = find(values_->object, key);
  if (!v || !v->is_boolean()) return std::nullopt;
  return v->get<bool>();
}

// Integers count as numbers too, so a 16 in the file reads as 16.0.
std::optional<double> DefaultsStore::number(std::string_view key) const {
  const Json* v = find(values_->object, key);
  if (!v || !v->is_number()) return std::nullopt;
  return v->get<double>();
}

std::optional<std::string> DefaultsStore::data(std::string_view key) const {
  const Json* v = find(values_->object, key);
  if (!v) return std::nullopt;
  return data_of(*v);
}

// One element of another type rejects the whole list rather than shortening it. An empty array
// gives an empty list, which differs from none.
std::optional<std::vector<std::string>> DefaultsStore::strings(std::string_view key) const {
  const Json* v = find(values_->object, key);
  if (!v || !v->is_array()) return std::nullopt;
  std::vector<std::string> out;
  out.reserve(v->size());
  for (const auto& e : *v) {
    if (!e.is_string()) return std::nullopt;
    out.push_back(e.get<std::string>());
  }
  return out;
}

std::optional<std::vector<std::string>> DefaultsStore::data_list(std::string_view key) const {
  const Json* v = find(values_->object, key);
  if (!v || !v->is_array()) return std::nullopt;
  std::vector<std::string> out;
  out.reserve(v->size());
  for (const auto& e : *v) {
    auto d = data_of(e);
    if (!d) return std::nullopt;
    out.push_back(std::move(*d));
  }
  return out;
}

// A data value is also an object with a string member, so it is ruled out first; otherwise its
// Base64 text would come back as a map entry.
std::optional<std::map<std::string, std::string>> DefaultsStore::string_map(
    std::string_view key) const {
  const Json* v = find(values_->object, key);
  if (!v || !v->is_object() || is_data(*v)) return std::nullopt;
  std::map<std::string, std::string> out;
  for (const auto& [k, e] : v->items()) {
    if (!e.is_string()) return std::nullopt;
    out.emplace(k, e.get<std::string>());
  }
  return out;
}

std::optional<std::string> DefaultsStore::json(std::string_view key) const {
  const Json* v = find(values_->object, key);
  if (!v) return std::nullopt;
  return v->dump();
}

bool DefaultsStore::bool_for_key(std::string_view key, bool fallback) const {
  return boolean(key).value_or(fallback);
}

// Every setter ends here. An equal value causes neither a write nor a signal, so setting the same
// value again is cheap.
void DefaultsStore::store(std::string_view key, const Value& value) {
  const std::string k = text(key);
  auto it = values_->object.find(k);
  if (it != values_->object.end() && *it == value.v) return;
  values_->object[k] = value.v;
  schedule_flush();
  // Emitted last, so a listener that reads the key back gets the new value.
  changed_.emit(k);
}

void DefaultsStore::set_string(std::string_view key, std::string_view value) {
  store(key, Value{text(value)});
}
void DefaultsStore::set_bool(std::string_view key, bool value) { store(key, Value{value}); }
void DefaultsStore::set_number(std::string_view key, double value) {
  // JSON has no NaN or infinity; such a value is ignored and the old one stays.
  if (!std::isfinite(value)) return;
  store(key, Value{value});
}
void DefaultsStore::set_data(std::string_view key, std::string_view bytes) {
  store(key, Value{data_value(bytes)});
}

void DefaultsStore::set_strings(std::string_view key, std::span<const std::string> values) {
  Json a = Json::array();
  for (const auto& s : values) a.push_back(text(s));
  store(key, Value{std::move(a)});
}

void DefaultsStore::set_data_list(std::string_view key, std::span<const std::string> values) {
  Json a = Json::array();
  for (const auto& s : values) a.push_back(data_value(s));
  store(key, Value{std::move(a)});
}

void DefaultsStore::set_string_map(std::string_view key,
                                   const std::map<std::string, std::string>& values) {
  Json o = Json::object();
  for (const auto& [k, v] : values) o[text(k)] = text(v);
  store(key, Value{std::move(o)});
}

// Takes any JSON value, not just objects, under the same depth limit as the file. On failure the
// stored value is untouched.
std::expected<void, std::string> DefaultsStore::set_json(std::string_view key,
                                                         std::string_view json_text) {
  auto j = parse(json_text);
  if (!j) return std::unexpected(std::string("The value is not valid JSON."));
  store(key, Value{std::move(*j)});
  return {};
}

// Removing an absent key does nothing: no write and no signal.
void DefaultsStore::remove(std::string_view key) {
  const std::string k = text(key);
  if (values_->object.erase(k) == 0) return;
  schedule_flush();
  changed_.emit(k);
}

// Keys without a value are left out of the result, so a caller can tell unset from a stored null,
// which appears as "null".
std::map<std::string, std::string> DefaultsStore::snapshot(
    std::span<const std::string_view> keys) const {
  std::map<std::string, std::string> out;
  for (auto key : keys)
    if (auto v = json(key)) out.emplace(std::string(key), std::move(*v));
  return out;
}

void DefaultsStore::schedule_flush() {
  dirty_ = true;
  // A running timer is not restarted. A burst of changes therefore shares one write, counted from
  // the first of them, and steady changes cannot put it off forever.
  if (flush_timer_) return;
  flush_timer_ = main_.schedule_after(runtime::seconds(kFlushDelay), [this] {
    // The registration moves to a local because flush() resets flush_timer_; this way it lives
    // until the running callback ends.
    runtime::Registration spent = std::move(flush_timer_);
    (void)flush();
  });
}

// Writes at once if anything changed and cancels the pending timer. Without changes it succeeds
// and leaves the disk alone.
std::expected<void, util::IoError> DefaultsStore::flush() {
  flush_timer_.reset();
  if (!dirty_) return {};
  if (!is_writable()) {
    dirty_ = false;  // kept in memory for this run only; the file on disk stays as it is
    return std::unexpected(util::IoError::invalid_data(problem_));
  }
  std::error_code ec;
  // With an error code this call does not throw; whether the save succeeded is decided by the
  // write below.
  fs::create_directories(file_.parent_path(), ec);
  Json doc{{"version", kFormatVersion}, {"values", values_->object}};
  // Every string was made valid UTF-8 on the way in; replace keeps dump from ever throwing.
  const std::string bytes = doc.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
  auto written = util::fsutil::atomic_write(file_, bytes);
  if (!written) {
    runtime::log::runtime.error("settings could not be saved: {}", written.error().message);
    // dirty_ stays true, so the next change, flush() or the destructor tries again; no timer is
    // set here for a retry.
    return std::unexpected(written.error());
  }
  dirty_ = false;
  return {};
}

}  // namespace quarnel::app::settings
