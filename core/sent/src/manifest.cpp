/*
 * Reads, checks and writes the manifest that a sent copy keeps in its own folder. Reading goes
 * from bounded bytes through UTF-8, JSON, field and path checks, and yields either a complete
 * manifest or one error. Keys it does not know are kept in the extra maps and written out again,
 * so a read followed by a write does not drop them. The path rules here are also open to other
 * code through valid_rel_path and private_part.
 */
#include "quarnel/sent/manifest.hpp"

#include <limits>
#include <optional>
#include <utility>

#include "json_text.hpp"
#include "quarnel/sent/plan.hpp"
#include "quarnel/util/fsutil.hpp"
#include "quarnel/util/sidecar_names.hpp"
#include "quarnel/util/text.hpp"
#include "quarnel/util/utf8.hpp"

namespace quarnel::sent {
namespace {

const std::string kName(kManifestName);

using Fault = std::optional<json::Error>;

// Like the other readers here, it answers nullopt on success; on a wrong type it returns the fault
// and leaves out untouched.
Fault read_string(const json::Value& v, std::string& out) {
  if (v.kind != json::Kind::String) return json::invalid_type(v, "a string");
  out = v.text;
  return std::nullopt;
}

Fault read_bool(const json::Value& v, bool& out) {
  if (v.kind != json::Kind::Boolean) return json::invalid_type(v, "a boolean");
  out = v.boolean;
  return std::nullopt;
}

// The bound turns a too large number into a type fault: a version of 4294967296 is one above the
// u32 maximum and is refused, where a plain cast would make it 0.
Fault read_u64(const json::Value& v, std::uint64_t max, std::string_view type, std::uint64_t& out) {
  const auto n = v.kind == json::Kind::Number ? v.as_u64() : std::nullopt;
  if (!n || *n > max) return json::invalid_type(v, type);
  out = *n;
  return std::nullopt;
}

// path and hash are required; a missing document flag leaves the value the SentFile already had.
Fault read_file(const json::Value& v, SentFile& file) {
  if (v.kind != json::Kind::Object) return json::invalid_type(v, "struct SentFile");
  bool has_path = false, has_hash = false;
  for (const auto& m : v.members) {
    Fault f;
    if (m.key == "path") {
      has_path = true;
      f = read_string(m.value, file.path);
    } else if (m.key == "hash") {
      has_hash = true;
      f = read_string(m.value, file.hash);
    } else if (m.key == "document") {
      f = read_bool(m.value, file.document);
    } else {
      // Unknown keys are no fault; append_extra writes them back after the known ones.
      file.extra.emplace(m.key, m.value);
    }
    if (f) return f;
  }
  if (!has_path) return json::missing_field("path", v.at);
  if (!has_hash) return json::missing_field("hash", v.at);
  return std::nullopt;
}

// origin_bookmark and document may be absent and then keep their defaults. Missing fields are
// reported only after the loop, so a wrong type found on the way is reported first.
Fault read_manifest(const json::Value& v, SentManifest& out) {
  if (v.kind != json::Kind::Object) return json::invalid_type(v, "struct SentManifest");
  bool has_version = false, has_origin = false, has_folder = false, has_sent = false,
       has_refreshed = false, has_files = false;
  for (const auto& m : v.members) {
    Fault f;
    std::uint64_t n = 0;
    if (m.key == "version") {
      has_version = true;
      f = read_u64(m.value, std::numeric_limits<std::uint32_t>::max(), "u32", n);
      out.version = static_cast<std::uint32_t>(n);
    } else if (m.key == "origin_path") {
      has_origin = true;
      f = read_string(m.value, out.origin_path);
    } else if (m.key == "origin_bookmark") {
      f = read_string(m.value, out.origin_bookmark);
    } else if (m.key == "folder") {
      has_folder = true;
      f = read_bool(m.value, out.folder);
    } else if (m.key == "document") {
      f = read_string(m.value, out.document);
    } else if (m.key == "sent_at") {
      has_sent = true;
      f = read_u64(m.value, std::numeric_limits<std::uint64_t>::max(), "u64", out.sent_at);
    } else if (m.key == "refreshed_at") {
      has_refreshed = true;
      f = read_u64(m.value, std::numeric_limits<std::uint64_t>::max(), "u64", out.refreshed_at);
    } else if (m.key == "files") {
      has_files = true;
      if (m.value.kind != json::Kind::Array) {
        f = json::invalid_type(m.value, "a sequence");
      } else {
        out.files.reserve(m.value.items.size());
        for (const auto& item : m.value.items) {
          SentFile file;
          // The break leaves only the inner loop; the fault stays in f and is returned by the test
          // after the key chain.
          if ((f = read_file(item, file))) break;
          out.files.push_back(std::move(file));
        }
      }
    } else {
      out.extra.emplace(m.key, m.value);
    }
    if (f) return f;
  }
  if (!has_version) return json::missing_field("version", v.at);
  if (!has_origin) return json::missing_field("origin_path", v.at);
  if (!has_folder) return json::missing_field("folder", v.at);
  if (!has_sent) return json::missing_field("sent_at", v.at);
  if (!has_refreshed) return json::missing_field("refreshed_at", v.at);
  if (!has_files) return json::missing_field("files", v.at);
  return std::nullopt;
}

// The document has to be a single name directly in the copy: "a/b.md", ".git" and the name of a
// review sidecar are all turned down.
bool safe_document_name(std::string_view name) {
  return valid_rel_path(name) && name.find('/') == std::string_view::npos && !private_part(name) &&
         !util::is_review_sidecar(name);
}

// Each entry starts with its comma, so at least one member must already stand in the object; in
// return nothing has to be done when extra is empty.
void append_extra(std::string& out, const ExtraKeys& extra, std::size_t indent) {
  for (const auto& [key, value] : extra) {
    out += ",\n";
    out.append(indent, ' ');
    json_text::append_string(out, key);
    out += ": ";
    json_text::append_pretty(out, value, indent);
  }
}

// The equal sizes checked first keep j within b while the loop tests only i. Values are compared
// through their compact text.
bool same_extra(const ExtraKeys& a, const ExtraKeys& b) {
  if (a.size() != b.size()) return false;
  for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
    if (i->first != j->first || json_text::compact(i->second) != json_text::compact(j->second))
      return false;
  }
  return true;
}

}  // namespace

// Only ASCII letters are folded, so ".GIT" matches as ".git" does. The wanted name has to be given
// in lower case, since only the candidate's side is folded.
bool private_part(std::string_view name) {
  const auto folded_equal = [&](std::string_view want) {
    if (name.size() != want.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
      char c = name[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != want[i]) return false;
    }
    return true;
  };
  return folded_equal(".git") || folded_equal(".qnv-sent.json");
}

// Accepts "a/b.md" and refuses an empty path, "/a", "a//b", "./a", "../a" and anything with a
// backslash. It looks at the text alone and does not ask whether the file exists.
bool valid_rel_path(std::string_view path) {
  if (path.empty() || path.front() == '/' || path.find('\\') != std::string_view::npos)
    return false;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = path.find('/', start);
    const std::string_view part =
        path.substr(start, slash == std::string_view::npos ? path.npos : slash - start);
    // A trailing slash ends up here as well: for "a/" start equals the size and the last part is
    // empty.
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

// The checks build on each other: later ones rely on valid UTF-8 and complete fields. A single bad
// path refuses the whole manifest, so callers get no partial list.
std::expected<SentManifest, SentError> SentManifest::parse(std::string_view bytes) {
  if (!util::utf8::is_valid(bytes))
    return std::unexpected(SentError::invalid(kName, "not valid UTF-8"));
  auto doc = json::parse(bytes, json::Limits{.max_bytes = kManifestLimit});
  if (!doc) return std::unexpected(SentError::invalid(kName, std::move(doc.error().message)));
  SentManifest m;
  if (auto fault = read_manifest(*doc, m))
    return std::unexpected(SentError::invalid(kName, std::move(fault->message)));
  // Only after a full parse, so that a damaged file from a newer version reads as damaged.
  if (m.version > kManifestVersion) return std::unexpected(SentError::newer_version(m.version));
  if (m.version == 0) return std::unexpected(SentError::unsupported_version(0));
  for (const auto& f : m.files) {
    if (!valid_rel_path(f.path))
      return std::unexpected(
          SentError::invalid(kName, "unsafe file path " + util::text::quoted(f.path)));
  }
  // An empty document is allowed and skips the name check.
  if (!m.document.empty() && !safe_document_name(m.document)) {
    return std::unexpected(
        SentError::invalid(kName, "unsafe document " + util::text::quoted(m.document)));
  }
  return m;
}

// A file that cannot be read gives an Io error, while one that is read but wrong gives Invalid or
// a version error, so callers can tell them apart.
std::expected<SentManifest, SentError> SentManifest::read(const std::filesystem::path& copy) {
  auto bytes = util::fsutil::read_limited(copy / kName, kManifestLimit);
  if (!bytes) return std::unexpected(SentError::of_io(std::move(bytes.error())));
  return parse(*bytes);
}

// The version is written as the object holds it and is not raised here. Known keys come in a fixed
// order with the extra ones after them, so the same manifest gives the same text.
std::string SentManifest::to_json() const {
  std::string out = "{\n  \"version\": " + std::to_string(version) + ",\n  \"origin_path\": ";
  json_text::append_string(out, origin_path);
  out += ",\n  \"origin_bookmark\": ";
  json_text::append_string(out, origin_bookmark);
  out += folder ? ",\n  \"folder\": true" : ",\n  \"folder\": false";
  out += ",\n  \"document\": ";
  json_text::append_string(out, document);
  out += ",\n  \"sent_at\": " + std::to_string(sent_at);
  out += ",\n  \"refreshed_at\": " + std::to_string(refreshed_at);
  out += ",\n  \"files\": ";
  if (files.empty()) {
    out += "[]";
  } else {
    out += '[';
    for (std::size_t i = 0; i < files.size(); ++i) {
      const SentFile& f = files[i];
      out += i == 0 ? "\n    {\n      \"path\": " : ",\n    {\n      \"path\": ";
      json_text::append_string(out, f.path);
      out += ",\n      \"hash\": ";
      json_text::append_string(out, f.hash);
      out += f.document ? ",\n      \"document\": true" : ",\n      \"document\": false";
      // The indent equals that of the keys around it: 6 inside a file entry, 2 at the top level.
      append_extra(out, f.extra, 6);
      out += "\n    }";
    }
    out += "\n  ]";
  }
  append_extra(out, extra, 2);
  out += "\n}";
  return out;
}

SentError manifest_too_large() {
  return SentError::refused("too many files to send (their list would be larger than " +
                            std::to_string(kManifestLimit / 1024) + " KB)");
}

std::expected<void, SentError> SentManifest::write(const std::filesystem::path& copy) const {
  const std::string text = to_json();
  // A copy whose manifest cannot be read back is lost to every later refresh and listing.
  if (text.size() > kManifestLimit) return std::unexpected(manifest_too_large());
  auto written = util::fsutil::atomic_write(copy / kName, text);
  if (!written) return std::unexpected(SentError::of_io(std::move(written.error())));
  return {};
}

// Order counts: the same files in another order are not the same list.
bool same_files(const std::vector<SentFile>& a, const std::vector<SentFile>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].path != b[i].path || a[i].hash != b[i].hash || a[i].document != b[i].document ||
        !same_extra(a[i].extra, b[i].extra)) {
      return false;
    }
  }
  return true;
}

// Reads the whole manifest, changes one field and writes it back. A read error, including one for
// a newer format, ends the call before the write, so such a manifest is left as it was.
std::expected<void, SentError> update_sent_bookmark(const std::filesystem::path& copy,
                                                    std::string_view bookmark) {
  auto m = SentManifest::read(copy);
  if (!m) return std::unexpected(std::move(m.error()));
  SentManifest& manifest = *m;
  // An equal bookmark leaves the file on disk untouched.
  if (manifest.origin_bookmark == bookmark) return {};
  manifest.origin_bookmark = std::string(bookmark);
  return manifest.write(copy);
}

}  // namespace quarnel::sent
