/*
 * Turns the records kept beside a downloaded copy into JSON text and back, and builds the link and
 * mirror objects from them. Decoding passes through parsed(), which limits size and nesting, and
 * then through typed take() readers, so a record either reads completely or comes back as nullopt.
 * Encoding ends in written(), which reports text that is not UTF-8 as a value instead of throwing.
 * Dates have one fixed text form, and format_date() and parse_date() must agree on it. describe()
 * uses its own key set, so its output is not something decode_metadata() can read.
 */
#include "quarnel/app/mirror_records.hpp"

#include <chrono>
#include <cstdio>

#include <nlohmann/json.hpp>

namespace quarnel::app::mirrors {
namespace {

using json = nlohmann::json;
using core_api::RemoteLinkKind;

// Whether the text nests deeper than `limit`, judged before a tree is built so that no
// decoder recurses or allocates on it.
bool nests_deeper_than(std::string_view text, int limit) {
  // With a limit of 2, "[[" passes and the third bracket of "[[[" raises depth to 3 and returns
  // true.
  int depth = 0;
  bool in_string = false, escaped = false;
  for (const char c : text) {
    if (in_string) {
      // The character after a backslash is skipped whatever it is. In "a\"[" the escaped quote
      // therefore does not end the string, and the bracket stays text instead of counting as
      // nesting.
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if (c == ']' || c == '}') {
      // An unmatched closer can take depth below zero. That needs no check here, because such text
      // is malformed and the parser rejects it.
      --depth;
    }
  }
  return false;
}

std::optional<json> parsed(std::string_view text) {
  // The size test comes first, so the nesting scan never walks more than max_file_bytes
  // characters.
  if (text.size() > MirrorJson::max_file_bytes || nests_deeper_than(text, MirrorJson::max_depth))
    return std::nullopt;
  // With exceptions turned off, malformed text yields a discarded value. A valid array or bare
  // number is refused as well, since the callers look up keys.
  json value = json::parse(text, nullptr, false);
  if (value.is_discarded() || !value.is_object()) return std::nullopt;
  return value;
}

// The pointer refers into `object` and is valid only while that object lives unchanged. A key
// holding JSON null is found, so it differs from an absent key, which gives nullptr.
const json* member(const json& object, const char* key) {
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// The take() overloads return false for an absent key and for a value of the wrong type alike.
// This one leaves `out` untouched in both cases.
bool take(const json& o, const char* key, std::string& out) {
  const json* v = member(o, key);
  if (!v || !v->is_string()) return false;
  out = v->get_ref<const std::string&>();
  return true;
}

bool take(const json& o, const char* key, bool& out) {
  const json* v = member(o, key);
  if (!v || !v->is_boolean()) return false;
  out = v->get<bool>();
  return true;
}

bool take(const json& o, const char* key, std::int64_t& out) {
  const json* v = member(o, key);
  // A number written as 3.0 is a float to the parser and is refused, even though its value is
  // whole.
  if (!v || !v->is_number_integer()) return false;
  // The parser keeps large positive numbers as unsigned. Without this test 9223372036854775808,
  // one past INT64_MAX, would turn negative in the conversion below.
  if (v->is_number_unsigned() && v->get<std::uint64_t>() > std::uint64_t(INT64_MAX)) return false;
  out = v->get<std::int64_t>();
  return true;
}

bool take(const json& o, const char* key, Instant& out) {
  std::string text;
  if (!take(o, key, text)) return false;
  const auto when = MirrorJson::parse_date(text);
  if (!when) return false;
  out = *when;
  return true;
}

// On a wrong element this returns false with `out` already cleared and partly filled, so a caller
// must drop the target after a failure.
bool take(const json& o, const char* key, std::vector<std::string>& out) {
  const json* v = member(o, key);
  if (!v || !v->is_array()) return false;
  out.clear();
  for (const auto& e : *v) {
    if (!e.is_string()) return false;
    out.push_back(e.get<std::string>());
  }
  return true;
}

// An optional key: absent is fine, present must read.
template <class T>
bool take_optional(const json& o, const char* key, std::optional<T>& out) {
  // A key that holds JSON null counts as present, so it has to pass the reader for T like any
  // other value.
  if (!member(o, key)) return true;
  T value{};
  if (!take(o, key, value)) return false;
  out = std::move(value);
  return true;
}

// The keys have to stay paired with whats_new_from(), which requires each of them when reading.
json to_json(const CopyWhatsNew& w) {
  json files = json::array();
  for (const auto& f : w.files) files.push_back(forge::to_json(f));
  return json{{"base", w.base},       {"base_fetched", MirrorJson::format_date(w.base_fetched)},
              {"head", w.head},       {"files", std::move(files)},
              {"commits", w.commits}, {"authors", w.authors},
              {"capped", w.capped}};
}

// Reads all or nothing: one missing key or one unreadable file entry discards the whole list, so
// no caller sees a shortened one.
std::optional<CopyWhatsNew> whats_new_from(const json& o) {
  if (!o.is_object()) return std::nullopt;
  CopyWhatsNew w;
  const json* files = member(o, "files");
  if (!take(o, "base", w.base) || !take(o, "base_fetched", w.base_fetched) ||
      !take(o, "head", w.head) || !files || !files->is_array() || !take(o, "commits", w.commits) ||
      !take(o, "authors", w.authors) || !take(o, "capped", w.capped))
    return std::nullopt;
  for (const auto& f : *files) {
    auto file = forge::changed_file_from_json(f);
    if (!file) return std::nullopt;
    w.files.push_back(std::move(*file));
  }
  return w;
}

std::expected<std::string, MirrorJson::Problem> written(const json& value) {
  try {
    // dump() throws when a string or key is not UTF-8. The catch turns that into not_utf8, which
    // the callers in remote_mirrors.cpp report as EILSEQ.
    return value.dump(2) + "\n";
  } catch (const json::exception&) {
    return std::unexpected(MirrorJson::Problem::not_utf8);
  }
}

}  // namespace

// No separator is inserted, so the path of `root` has to end in a slash. MirrorMetadata::mirror()
// builds it with Url::directory for that reason.
files::Url RemoteMirror::tree() const { return files::Url::directory(root.path() + "tree"); }

// An empty path stands for the whole repository and opens the tree folder. Otherwise the link kind
// decides: "docs/a.md" from a blob link becomes a file address below the tree, and "docs" from a
// tree link a folder address.
files::Url RemoteMirror::open_url() const {
  if (path.empty()) return tree();
  const std::string at = tree().path() + path;
  return is_file() ? files::Url::file(at) : files::Url::directory(at);
}

bool RemoteMirror::is_file() const {
  return link.kind == RemoteLinkKind::blob || link.kind == RemoteLinkKind::raw;
}

// Ordered JSON keeps the keys in the order they are set here, and the indent of -1 puts everything
// on one line. Bytes that are not UTF-8 are replaced, so unlike written() this has no such failure
// to report.
std::string describe(const RemoteMirror& m) {
  nlohmann::ordered_json o;
  o["id"] = m.id;
  o["root"] = m.root.path();
  o["forge"] = m.link.forge == core_api::RemoteForge::gitlab ? "gitlab" : "github";
  o["host"] = m.link.host;
  o["project"] = m.link.project;
  o["kind"] = MirrorMetadata::kind_name(m.link.kind);
  o["ref"] = m.ref;
  o["commit"] = m.commit;
  o["path"] = m.path;
  // `committed`, `request` and `whats_new` are left out when unset; they are not written as null.
  if (m.committed) o["committed"] = MirrorJson::format_date(*m.committed);
  o["fetched"] = MirrorJson::format_date(m.fetched);
  o["pinned"] = m.pinned;
  o["capped"] = m.capped;
  o["files"] = m.file_count;
  o["offline"] = m.offline;
  if (m.request) o["request"] = forge::to_json(*m.request);
  if (m.whats_new) o["whats_new"] = to_json(*m.whats_new);
  o["open_url"] = m.open_url().path();
  return o.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string_view message(RemoteMirrorError error) {
  switch (error) {
    case RemoteMirrorError::unsafe_path:
      return "The repository named a file outside the folder; it was not downloaded.";
    case RemoteMirrorError::full:
      return "This folder is larger than Quarnel Studio downloads, so the file was not "
             "downloaded.";
    case RemoteMirrorError::missing:
      return "The downloaded copy is gone. Open the location again to download it.";
    case RemoteMirrorError::read_only:
      return "This copy is read-only, so files it doesn't have are not downloaded. Refresh it "
             "to update.";
  }
  // Reached only for a value outside the listed cases. Leaving out a default label lets the
  // compiler warn when an enumerator is added without a message.
  return {};
}

// The inverse of kind_name(). Unknown text reads as a tree, so sync() treats such a copy as a
// folder and not as a single file.
RemoteLinkKind MirrorMetadata::kind_of(std::string_view text) {
  if (text == "repo") return RemoteLinkKind::repo;
  if (text == "blob") return RemoteLinkKind::blob;
  if (text == "raw") return RemoteLinkKind::raw;
  if (text == "request") return RemoteLinkKind::request;
  return RemoteLinkKind::tree;
}

std::string_view MirrorMetadata::kind_name(RemoteLinkKind kind) {
  switch (kind) {
    case RemoteLinkKind::repo:
      return "repo";
    case RemoteLinkKind::tree:
      return "tree";
    case RemoteLinkKind::blob:
      return "blob";
    case RemoteLinkKind::raw:
      return "raw";
    case RemoteLinkKind::request:
      return "request";
  }
  return "tree";
}

// Rebuilds the link from the saved strings, so a copy can be refreshed with nothing but its
// metadata. Any forge text other than "gitlab" reads as GitHub.
core_api::RemoteLinkRecord MirrorMetadata::link() const {
  core_api::RemoteLinkRecord l;
  l.forge = forge == "gitlab" ? core_api::RemoteForge::gitlab : core_api::RemoteForge::github;
  l.host = host;
  l.project = project;
  l.ref_and_path = ref_and_path;
  l.kind = kind_of(kind);
  // decode_metadata() refuses negative numbers, so for a decoded record this cast keeps the value.
  if (request) l.request = static_cast<std::uint64_t>(request->number);
  return l;
}

// `offline` is not part of the saved record: it describes this one opening, and the caller
// supplies it.
RemoteMirror MirrorMetadata::mirror(const std::string& id, const files::Url& root,
                                    bool offline) const {
  RemoteMirror m;
  m.id = id;
  m.root = files::Url::directory(root.path());
  m.link = link();
  m.ref = ref;
  m.commit = commit;
  m.path = path;
  m.committed = committed;
  m.fetched = fetched;
  m.pinned = pinned;
  m.capped = capped;
  m.file_count = files;
  m.offline = offline;
  m.request = request;
  m.whats_new = whats_new;
  return m;
}

std::int64_t MirrorBlobs::bytes() const {
  // Saturating: a damaged map must not overflow.
  std::int64_t total = 0;
  // Comparing against INT64_MAX - total avoids the overflowing addition. With total 5 and a file
  // of INT64_MAX - 2, the file exceeds INT64_MAX - 5, so the total becomes INT64_MAX. The test
  // relies on sizes not being negative, which decode_blobs() ensures.
  for (const auto& [path, file] : files)
    total = file.bytes > INT64_MAX - total ? INT64_MAX : total + file.bytes;
  return total;
}

std::string MirrorJson::format_date(Instant when) {
  // Fractions of a second are dropped here, so an instant read back from its text can be slightly
  // earlier than the one saved. floor also rounds towards the past for times before 1970.
  const auto seconds = std::chrono::floor<std::chrono::seconds>(when);
  const auto day = std::chrono::floor<std::chrono::days>(seconds);
  const std::chrono::year_month_day ymd{day};
  const std::chrono::hh_mm_ss hms{seconds - day};
  char out[32];
  std::snprintf(out, sizeof out, "%04d-%02u-%02uT%02d:%02d:%02dZ", int(ymd.year()),
                unsigned(ymd.month()), unsigned(ymd.day()), int(hms.hours().count()),
                int(hms.minutes().count()), int(hms.seconds().count()));
  return out;
}

std::optional<Instant> MirrorJson::parse_date(std::string_view t) {
  // YYYY-MM-DDTHH:MM:SSZ exactly.
  if (t.size() != 20 || t[4] != '-' || t[7] != '-' || t[10] != 'T' || t[13] != ':' ||
      t[16] != ':' || t[19] != 'Z')
    return std::nullopt;
  // Reads exactly `n` digits and accepts neither sign nor space. For "27" the value goes 0, 2, 2 *
  // 10 + 7 = 27.
  auto number = [&](std::size_t at, std::size_t n) -> std::optional<int> {
    int v = 0;
    for (std::size_t i = at; i < at + n; ++i) {
      if (t[i] < '0' || t[i] > '9') return std::nullopt;
      v = v * 10 + (t[i] - '0');
    }
    return v;
  };
  const auto y = number(0, 4), mo = number(5, 2), d = number(8, 2), h = number(11, 2),
             mi = number(14, 2), s = number(17, 2);
  // Seconds stop at 59, so a leap second written as 60 is refused.
  if (!y || !mo || !d || !h || !mi || !s || *h > 23 || *mi > 59 || *s > 59) return std::nullopt;
  const std::chrono::year_month_day ymd{std::chrono::year{*y}, std::chrono::month(unsigned(*mo)),
                                        std::chrono::day(unsigned(*d))};
  // ok() checks the date against the calendar: it refuses month 13, day 0 and 29 February outside
  // leap years.
  if (!ymd.ok()) return std::nullopt;
  return Instant(std::chrono::sys_days{ymd} + std::chrono::hours{*h} + std::chrono::minutes{*mi} +
                 std::chrono::seconds{*s});
}

// Optional values are written only when set, and decode_metadata() accepts their absence. A key
// added here as required there would make existing records unreadable.
std::expected<std::string, MirrorJson::Problem> MirrorJson::encode(const MirrorMetadata& m) {
  json o = json::object();
  o["version"] = 1;
  o["forge"] = m.forge;
  o["host"] = m.host;
  o["project"] = m.project;
  o["ref"] = m.ref;
  o["commit"] = m.commit;
  if (m.committed) o["committed"] = format_date(*m.committed);
  o["path"] = m.path;
  o["kind"] = m.kind;
  o["ref_and_path"] = m.ref_and_path;
  o["fetched"] = format_date(m.fetched);
  o["opened"] = format_date(m.opened);
  o["pinned"] = m.pinned;
  o["capped"] = m.capped;
  o["files"] = m.files;
  if (m.request) o["request"] = forge::to_json(*m.request);
  if (m.whats_new) o["whats_new"] = to_json(*m.whats_new);
  return written(o);
}

// Repository paths become the object keys, so a single path that is not UTF-8 makes the whole map
// fail with not_utf8.
std::expected<std::string, MirrorJson::Problem> MirrorJson::encode(const MirrorBlobs& b) {
  json files = json::object();
  for (const auto& [path, file] : b.files)
    files[path] = json{{"blob", file.blob}, {"bytes", file.bytes}};
  return written(json{{"version", 1}, {"files", std::move(files)}});
}

std::optional<MirrorMetadata> MirrorJson::decode_metadata(std::string_view text) {
  const auto o = parsed(text);
  if (!o) return std::nullopt;
  MirrorMetadata m;
  // Any version from 1 upwards is accepted, and unknown keys are ignored. The chain stops at the
  // first key that fails, and the half-filled record is discarded.
  if (!take(*o, "version", m.version) || m.version < 1 || !take(*o, "forge", m.forge) ||
      !take(*o, "host", m.host) || !take(*o, "project", m.project) || !take(*o, "ref", m.ref) ||
      !take(*o, "commit", m.commit) || !take_optional(*o, "committed", m.committed) ||
      !take(*o, "path", m.path) || !take(*o, "kind", m.kind) ||
      !take(*o, "ref_and_path", m.ref_and_path) || !take(*o, "fetched", m.fetched) ||
      !take(*o, "opened", m.opened) || !take(*o, "pinned", m.pinned) ||
      !take(*o, "capped", m.capped) || !take(*o, "files", m.files))
    return std::nullopt;
  if (const json* r = member(*o, "request")) {
    m.request = forge::request_info_from_json(*r);
    // A request number below zero names no link.
    if (!m.request || m.request->number < 0) return std::nullopt;
  }
  // Absent is fine, but a list that is present and unreadable rejects the whole record instead of
  // being dropped silently.
  if (const json* w = member(*o, "whats_new")) {
    m.whats_new = whats_new_from(*w);
    if (!m.whats_new) return std::nullopt;
  }
  return m;
}

std::optional<MirrorBlobs> MirrorJson::decode_blobs(std::string_view text) {
  const auto o = parsed(text);
  if (!o) return std::nullopt;
  MirrorBlobs b;
  const json* files = member(*o, "files");
  if (!take(*o, "version", b.version) || !files || !files->is_object()) return std::nullopt;
  // Paths are taken as they stand. sync() puts them through MirrorRules::components() before it
  // removes or moves a file. Negative sizes are refused because MirrorBlobs::bytes() depends on
  // that.
  for (const auto& [path, entry] : files->items()) {
    MirrorBlobs::File f;
    if (!entry.is_object() || !take(entry, "blob", f.blob) || !take(entry, "bytes", f.bytes) ||
        f.bytes < 0)
      return std::nullopt;
    b.files.emplace(path, std::move(f));
  }
  return b;
}

}  // namespace quarnel::app::mirrors
