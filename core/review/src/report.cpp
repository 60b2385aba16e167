// The problem-report bundle. Nothing in it depends on the moment of packing, so the same
// input gives the same id and the same archive bytes.

#include "quarnel/review/report.hpp"

#include <unicode/uchar.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>

#include "quarnel/review/anonymize.hpp"
#include "quarnel/util/utf8.hpp"
#include "quarnel/util/zip_library.hpp"
#include "text.hpp"

namespace quarnel::review::report {

namespace {

// Characters that end a folder name in running text. A dot or hyphen does not, so with the home
// `/root` neither `/root2` nor `/root-old` counts as that home.
bool is_boundary(char32_t c) {
  return util::text::is_white_space(c) || c == '/' || c == '"' || c == '\'' || c == ',' || c == ':';
}

// The length of the home path starting at `pos`, or 0.
std::size_t home_match(std::string_view text, std::size_t pos,
                       const std::optional<std::string>& home) {
  // Tries the known home first, then the usual parents of home folders. `text` has to be valid
  // UTF-8, which hide_home_with() ensures, since the scan steps by whole characters.
  const std::string_view rest = text.substr(pos);
  if (home && rest.starts_with(*home)) {
    const std::size_t after = pos + home->size();
    if (after == text.size()) return home->size();
    std::size_t p = after;
    if (is_boundary(util::utf8::next(text, p))) return home->size();
  }
  // Also catches other accounts' folders and works when no home is known. In `/home/kim/x` the
  // name ends at the slash, giving 9.
  for (std::string_view prefix : {std::string_view("/Users/"), std::string_view("/home/")}) {
    if (!rest.starts_with(prefix)) continue;
    std::size_t p = pos + prefix.size();
    std::size_t end = p;
    while (p < text.size()) {
      // Looks ahead with a copy, so the boundary character itself is left out of the match.
      std::size_t q = p;
      if (is_boundary(util::utf8::next(text, q))) break;
      p = q;
      end = p;
    }
    // Requires at least one character of a name: `/home//x` gives 0 and is left as it stands.
    if (end > pos + prefix.size()) return end - pos;
  }
  return 0;
}

std::optional<std::string> home_folder() {
  const char* value = std::getenv("HOME");
  if (value == nullptr) return std::nullopt;
  std::string home(value);
  // An empty value or a lone `/` names no particular folder, and an invalid one could not occur in
  // the repaired text it would be compared with.
  if (!util::utf8::is_valid(home) || home.size() <= 1) return std::nullopt;
  return home;
}

// Invalid UTF-8 is replaced instead of throwing. Any other failure gives an empty string, which
// bundle() can tell from success because even an empty object prints as `{}`.
std::string json_text(const nlohmann::ordered_json& j) {
  try {
    return j.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  } catch (...) {
    return {};
  }
}

// Takes the running hash so that several pieces can be chained. The bytes must be read as
// unsigned: a negative char would be sign-extended and flip the upper bits of `h`. Overflow wraps,
// as the algorithm expects.
std::uint64_t fnv1a(std::uint64_t h, std::string_view bytes) {
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 0x100000001b3ULL;
  }
  return h;
}

// Names differ before the archive is built: most unpackers let a repeated entry name
// overwrite the first, and the manifest would list a file nobody can open.
std::string unique_name(std::string name, std::set<std::string>& taken) {
  // A second `log.txt` becomes `log-2.txt` and a third `log-3.txt`. Chosen candidates go into
  // `taken` too, so a later file really called `log-2.txt` turns into `log-2-2.txt`.
  if (taken.insert(name).second) return name;
  const std::size_t dot = name.rfind('.');
  // A dot in first place does not start an extension, so a repeated `.env` becomes `.env-2` rather
  // than `-2.env`.
  const bool has_ext = dot != std::string::npos && dot > 0;
  const std::string stem = has_ext ? name.substr(0, dot) : name;
  const std::string ext = has_ext ? name.substr(dot) : std::string();
  for (std::uint64_t n = 2;; ++n) {
    std::string candidate = stem + "-" + std::to_string(n) + ext;
    if (taken.insert(candidate).second) return candidate;
  }
}

// Discards rather than closes, so an early return from bundle() drops the half-built archive
// without writing it.
struct ArchiveClose {
  void operator()(zip_t* za) const { util::ziplib::zip().discard(za); }
};
struct SourceFree {
  void operator()(zip_source_t* s) const { util::ziplib::zip().source_free(s); }
};

std::string zip_error_text(zip_error_t* e) {
  // The text belongs to the error object, so it is copied before error_fini releases it.
  std::string text = util::ziplib::zip().error_strerror(e);
  util::ziplib::zip().error_fini(e);
  return text;
}

std::unexpected<ReportError> archive_error(std::string message) {
  return std::unexpected(ReportError{ReportError::Kind::Archive, std::move(message)});
}

}  // namespace

// Replaces each home path by `~` and shortens what follows to its last part.
// `/home/ann/work/a/b.md` becomes `~/…/b.md`, while `/home/ann/b.md` becomes `~/b.md` because no
// folder was left out.
std::string hide_home_with(std::string_view input, const std::optional<std::string>& home) {
  const std::string valid = util::utf8::lossy(input);
  const std::string_view text = valid;
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t match = home_match(text, pos, home);
    if (match == 0) {
      std::size_t next = pos;
      util::utf8::next(text, next);
      out.append(text, pos, next - pos);
      pos = next;
      continue;
    }
    out += "~";
    const std::size_t start = pos + match;
    std::size_t end = start;
    // The tail runs to the end of the line or to the next home path, not to the next space, since
    // folder names may contain spaces.
    while (end < text.size() && text[end] != '\n') {
      // A match right at the start belongs to the current path: `/home/ann/home/bob` gives
      // `~/…/bob`, not two tildes.
      if (end > start && home_match(text, end, home) > 0) break;
      util::utf8::next(text, end);
    }
    const std::string_view tail = text.substr(start, end - start);
    const std::size_t last = tail.rfind('/');
    // No slash follows the home folder, so the rest of the line is kept: `/home/ann not found`
    // becomes `~ not found`.
    if (last == std::string_view::npos) {
      out += tail;
    } else {
      if (tail.substr(0, last).find_first_not_of('/') != std::string_view::npos) out += "/\u2026";
      out += tail.substr(last);
    }
    pos = end;
  }
  return out;
}

std::string hide_home(std::string_view text) { return hide_home_with(text, home_folder()); }

// Applies the same replacement that files() and bundle() apply to the message, so a caller can
// show the text before sending it.
std::string message_as_sent(std::string_view message) { return hide_home(message); }

// Keeps what follows the last slash of either kind, then replaces each character outside the kept
// set by one underscore, however many bytes it had. `dir\a b.txt` becomes `a_b.txt`.
std::string safe_name(std::string_view name) {
  const std::size_t cut = name.find_last_of("/\\");
  if (cut != std::string_view::npos) name = name.substr(cut + 1);
  const std::string valid = util::utf8::lossy(name);
  std::string out;
  std::size_t pos = 0;
  while (pos < valid.size()) {
    const std::size_t at = pos;
    const char32_t c = util::utf8::next(valid, pos);
    const bool keep =
        c == '-' || c == '.' || c == '_' ||
        u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC) ||
        u_isdigit(static_cast<UChar32>(c)) ||
        u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
    if (keep) {
      out.append(valid, at, pos - at);
    } else {
      out += '_';
    }
  }
  // Covers names made only of dots, such as `..`, and the empty name left by `dir/`; the search
  // finds nothing in either.
  if (out.find_first_not_of('.') == std::string::npos) return "file";
  return out;
}

// The order of this list is part of the result: bundle() hashes, lists and packs the files in the
// order they are added here.
std::vector<ReportFile> files(const ReportInput& input) {
  std::vector<ReportFile> out;
  std::string error = hide_home(input.message) + "\n";
  if (input.details) error += "\n" + hide_home(*input.details) + "\n";
  out.push_back({"error.txt", std::move(error)});
  if (input.note && !util::text::trim(*input.note, util::text::Space::White).empty())
    out.push_back({"note.txt", *input.note + "\n"});
  if (input.document) {
    // The document's own name serves only to pick the extension and does not appear in the path.
    // `Guide.ADOC` is packed as `document/document.adoc`; any other ending gives `.md`.
    std::string lowered = input.document->first;
    for (char& c : lowered)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    const bool adoc =
        util::utf8::count_chars(util::utf8::lossy(lowered)) >= 5 && lowered.ends_with(".adoc");
    out.push_back(
        {std::string("document/document.") + (adoc ? "adoc" : "md"),
         input.anonymize ? anonymize::anonymize(input.document->second) : input.document->second});
  }
  if (input.settings) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    for (const auto& [k, v] : *input.settings) j[k] = v;
    out.push_back({"settings.json", json_text(j)});
  }
  // Names need to differ only among attachments, because their folder keeps them apart from the
  // other entries.
  std::set<std::string> taken;
  for (const auto& [name, bytes] : input.attachments)
    out.push_back({"attachments/" + unique_name(safe_name(name), taken), bytes});
  return out;
}

std::expected<BuiltReport, ReportError> bundle(const ReportInput& input) {
  BuiltReport built;
  const std::vector<ReportFile> list = files(input);
  // The hash covers file names, contents and the creation value. The kind and the versions appear
  // in the manifest but do not affect the id.
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (const auto& f : list) {
    h = fnv1a(h, f.name);
    h = fnv1a(h, f.bytes);
  }
  char created[8];
  const auto c = static_cast<std::uint64_t>(input.created);
  // Shifting the bytes out, lowest first, makes the id independent of the machine's byte order.
  for (int i = 0; i < 8; ++i) created[i] = static_cast<char>((c >> (8 * i)) & 0xFF);
  h = fnv1a(h, std::string_view(created, 8));
  char id[32];
  // Keeps the low 48 bits as exactly 12 hex digits, so a remainder of 0xAB prints as
  // `QNV-0000000000AB`. With the terminator that takes 17 of the 32 bytes.
  std::snprintf(id, sizeof id, "QNV-%012llX",
                static_cast<unsigned long long>(h & 0xFFFFFFFFFFFFULL));
  built.id = id;

  nlohmann::ordered_json manifest = nlohmann::ordered_json::object();
  manifest["id"] = built.id;
  manifest["kind"] = input.kind;
  manifest["created"] = input.created;
  manifest["message"] = hide_home(input.message);
  manifest["anonymized"] = input.document.has_value() && input.anonymize;
  nlohmann::ordered_json versions = nlohmann::ordered_json::object();
  for (const auto& [k, v] : input.versions) versions[k] = v;
  manifest["versions"] = std::move(versions);
  nlohmann::ordered_json entries = nlohmann::ordered_json::array();
  // The manifest lists the other entries but not itself, as its size is unknown until it has been
  // written.
  for (const auto& f : list) entries.push_back({{"name", f.name}, {"bytes", f.bytes.size()}});
  manifest["files"] = std::move(entries);
  const std::string manifest_text = json_text(manifest);
  if (manifest_text.empty())
    return std::unexpected(
        ReportError{ReportError::Kind::Manifest, "the manifest could not be written"});

  // The library is loaded at run time, so nothing may go through zip() before this succeeds.
  if (!util::ziplib::load()) return archive_error(std::string(util::ziplib::unavailable()));
  zip_error_t error;
  util::ziplib::zip().error_init(&error);
  // Declared before the archive and therefore destroyed after it. This in-memory source receives
  // the finished zip when the archive is closed.
  std::unique_ptr<zip_source_t, SourceFree> buffer(
      util::ziplib::zip().source_buffer_create(nullptr, 0, 0, &error));
  if (!buffer) return archive_error(zip_error_text(&error));
  std::unique_ptr<zip_t, ArchiveClose> archive(
      util::ziplib::zip().open_from_source(buffer.get(), ZIP_TRUNCATE, &error));
  if (!archive) return archive_error(zip_error_text(&error));
  // The opened archive has taken over the one reference to the source. The extra one keeps the
  // buffer alive after the archive is closed, for reading the bytes back, and is the one
  // SourceFree drops.
  util::ziplib::zip().source_keep(buffer.get());
  util::ziplib::zip().error_fini(&error);

  auto add = [&](const std::string& name,
                 const std::string& bytes) -> std::expected<void, ReportError> {
    // libzip does not copy these bytes and reads them only at close, so `manifest_text` and `list`
    // must outlive that call.
    zip_source_t* source =
        util::ziplib::zip().source_buffer(archive.get(), bytes.data(), bytes.size(), 0);
    if (source == nullptr) return archive_error(util::ziplib::zip().strerror(archive.get()));
    const zip_int64_t index =
        util::ziplib::zip().file_add(archive.get(), name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      // file_add takes ownership of the source only on success, so after a failure it has to be
      // freed here.
      util::ziplib::zip().source_free(source);
      return archive_error(util::ziplib::zip().strerror(archive.get()));
    }
    const auto i = static_cast<zip_uint64_t>(index);
    // Each entry gets the same compression method, date and attributes, so its header does not
    // vary from run to run.
    if (util::ziplib::zip().set_file_compression(archive.get(), i, ZIP_CM_DEFLATE, 0) != 0 ||
        util::ziplib::zip().file_set_dostime(archive.get(), i, 0, 0x21, 0) != 0 ||
        util::ziplib::zip().file_set_external_attributes(archive.get(), i, 0, ZIP_OPSYS_DOS, 0) !=
            0)
      return archive_error(util::ziplib::zip().strerror(archive.get()));
    return {};
  };
  if (auto r = add("manifest.json", manifest_text); !r) return std::unexpected(r.error());
  for (const auto& f : list)
    if (auto r = add(f.name, f.bytes); !r) return std::unexpected(r.error());
  // The compression and writing happen here, so a failure to read or pack an entry can surface
  // this late.
  if (util::ziplib::zip().close(archive.get()) != 0)
    return archive_error(util::ziplib::zip().strerror(archive.get()));
  // A successful close has already freed the handle, so the deleter must not see it. After a
  // failed close it is still valid, and the deleter discards it.
  archive.release();

  zip_stat_t st;
  util::ziplib::zip().stat_init(&st);
  if (util::ziplib::zip().source_stat(buffer.get(), &st) != 0 ||
      util::ziplib::zip().source_open(buffer.get()) != 0)
    return archive_error(
        util::ziplib::zip().error_strerror(util::ziplib::zip().source_error(buffer.get())));
  // The buffer gets its exact size from the stat above and is filled by one read; a shorter count
  // is treated as an error.
  built.zip.resize(static_cast<std::size_t>(st.size));
  const zip_int64_t n = util::ziplib::zip().source_read(buffer.get(), built.zip.data(), st.size);
  util::ziplib::zip().source_close(buffer.get());
  if (n < 0 || static_cast<zip_uint64_t>(n) != st.size)
    return archive_error(
        util::ziplib::zip().error_strerror(util::ziplib::zip().source_error(buffer.get())));

  for (const auto& f : list) built.files.push_back({f.name, f.bytes.size()});
  return built;
}

}  // namespace quarnel::review::report
