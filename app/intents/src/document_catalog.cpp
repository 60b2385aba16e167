#include "quarnel/app/document_catalog.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <limits>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "quarnel/app/core_api.hpp"
#include "quarnel/app/phrase_words.hpp"

namespace quarnel::app::intents {
namespace {

namespace fs = std::filesystem;

// The date of a document that has none, earlier than every real one.
constexpr Date kDistantPast{};

// Whether no part of the path is empty, "." or "..": most paths come so, and building the
// lexically normal form takes a path apart into parts each time, several times per
// candidate of each search.
bool already_standard(std::string_view path) {
  if (path == "/") return true;
  if (path.empty()) return false;
  std::size_t start = path.front() == '/' ? 1 : 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

// Lexically normal, without a final "/" (the root stays "/").
std::string standardized(const std::string& path) {
  if (already_standard(path)) return path;
  std::string out = fs::path(path).lexically_normal().string();
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

// Symbolic links resolved where the file is there; the standardized path otherwise.
std::string resolved(const std::string& path) {
  std::error_code ec;
  const fs::path real = fs::weakly_canonical(fs::path(path), ec);
  return ec ? standardized(path) : standardized(real.string());
}

// The file itself where it is there, so that a document listed under two names (a link, a
// ".." on the way) counts once; its standardized path otherwise. One stat, where resolving
// every link on the way cost a system call per folder of the path for each candidate of
// each search.
std::string identity(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return standardized(path);
  // No path holds a NUL, so no path reads as a file's identity.
  std::string out(1, '\0');
  out += std::to_string(st.st_dev);
  out += ':';
  out += std::to_string(st.st_ino);
  return out;
}

std::string last_component(const std::string& path) {
  return fs::path(standardized(path)).filename().string();
}

std::string joined(const std::vector<std::string>& words) {
  std::string out;
  for (const auto& w : words) {
    if (!out.empty()) out += ' ';
    out += w;
  }
  return out;
}

}  // namespace

std::string_view section_name(CatalogSection section) {
  switch (section) {
    case CatalogSection::recent:
      return "recent";
    case CatalogSection::received:
      return "received";
    case CatalogSection::from_mac:
      return "fromMac";
    case CatalogSection::in_folders:
      return "inFolders";
  }
  return "recent";
}

std::optional<CatalogSection> section_named(std::string_view name) {
  for (CatalogSection s : kAllSections)
    if (section_name(s) == name) return s;
  return std::nullopt;
}

DocumentCatalog::DocumentCatalog(core_api::CoreApi& core, Functions functions)
    : core_(core), f_(std::move(functions)) {
  if (!f_.modified) f_.modified = &DocumentCatalog::modification_date;
  if (!f_.is_available) f_.is_available = &DocumentCatalog::is_present;
  if (!f_.covered) f_.covered = [](const std::string&) { return std::optional<std::string>(); };
  if (!f_.read) f_.read = [](const std::string&) { return std::optional<std::string>(); };
}

void DocumentCatalog::register_sources(std::vector<CatalogSource> sources) {
  for (auto& s : sources) sources_.push_back(std::move(s));
}

std::optional<Date> DocumentCatalog::modification_date(const std::string& path) {
  std::error_code ec;
  const auto when = fs::last_write_time(fs::path(path), ec);
  if (ec) return std::nullopt;
  return std::chrono::time_point_cast<Date::duration>(std::chrono::file_clock::to_sys(when));
}

bool DocumentCatalog::is_present(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(fs::path(path), ec);
}

const DocumentCatalog::Titled* DocumentCatalog::title_of(const std::string& path) {
  const std::string key = standardized(path);
  const std::optional<Date> date = f_.modified(path);
  if (!date) return nullptr;
  if (auto it = titles_.find(key); it != titles_.end() && it->second.date == *date)
    return &it->second;
  const std::optional<std::string> text = f_.read(path);
  if (!text) return nullptr;
  Titled& t = titles_[key];
  t = Titled{};
  t.date = *date;
  t.title = core_.document_title(*text, last_component(path));
  t.spoken = core_.spoken_title(t.title);
  return &t;
}

const std::vector<std::string>& DocumentCatalog::detail_words(const std::string& detail) {
  // Details are a few folder names and "Received"; a source naming endless ones starts over.
  if (detail_words_.size() > 4 * kSectionLimit) detail_words_.clear();
  auto [it, added] = detail_words_.try_emplace(detail);
  if (added) it->second = folded_words(detail);
  return it->second;
}

CatalogEntry DocumentCatalog::make_entry(std::string id, const Titled& titled, std::string detail,
                                         CatalogSection section, Date opened, std::string path,
                                         bool favorite) {
  CatalogEntry e;
  e.spoken_title = titled.spoken;
  e.id = std::move(id);
  e.title = titled.title;
  e.detail = std::move(detail);
  e.section = section;
  e.opened = opened;
  e.path = std::move(path);
  e.is_favorite = favorite;
  return e;
}

std::vector<std::string> DocumentCatalog::synonyms(const CatalogEntry& entry) const {
  return {core_.spoken_title(last_component(entry.path)), entry.title + " in " + entry.detail,
          entry.spoken_title + " in " + entry.detail};
}

std::vector<CatalogEntry> DocumentCatalog::entries(CatalogSection section, std::size_t limit) {
  if (limit == 0) return {};
  std::vector<CatalogCandidate> merged;
  std::unordered_map<std::string, std::size_t> at;
  for (const auto& source : sources_) {
    if (source.section != section || !source.list) continue;
    std::vector<CatalogCandidate> listed;
    try {
      listed = source.list();
    } catch (const std::exception&) {
      // A source that cannot list contributes nothing; the others still answer.
      continue;
    }
    for (auto& c : listed) {
      c.path = standardized(c.path);
      auto [it, added] = at.try_emplace(identity(c.path), merged.size());
      if (added) {
        merged.push_back(std::move(c));
        continue;
      }
      CatalogCandidate& kept = merged[it->second];
      if (c.opened > kept.opened) {
        kept.path = std::move(c.path);
        kept.detail = std::move(c.detail);
        kept.opened = c.opened;
      }
      kept.is_favorite = kept.is_favorite || c.is_favorite;
    }
  }
  std::stable_sort(merged.begin(), merged.end(),
                   [](const auto& a, const auto& b) { return a.opened > b.opened; });
  std::vector<CatalogEntry> out;
  for (auto& c : merged) {
    if (out.size() >= limit) break;
    if (!f_.is_available(c.path)) continue;
    const Titled* titled = title_of(c.path);
    if (!titled) continue;
    std::string id = standardized(c.path);
    out.push_back(make_entry(std::move(id), *titled, std::move(c.detail), section, c.opened,
                             std::move(c.path), c.is_favorite));
  }
  return out;
}

std::vector<CatalogEntry> DocumentCatalog::all_entries(std::optional<CatalogSection> excluded) {
  std::vector<CatalogEntry> out;
  std::unordered_set<std::string> seen;
  for (CatalogSection s : kAllSections) {
    if (excluded && *excluded == s) continue;
    for (auto& e : entries(s, kSectionLimit))
      if (seen.insert(e.id).second) out.push_back(std::move(e));
  }
  return out;
}

std::vector<CatalogEntry> DocumentCatalog::matches(std::string_view phrase, std::size_t limit) {
  const std::vector<std::string> wanted = folded_words(phrase);
  if (wanted.empty() || limit == 0) return {};
  const std::string whole = joined(wanted);
  // A long phrase repeats words; each is looked up once.
  const std::unordered_set<std::string> distinct(wanted.begin(), wanted.end());
  struct Scored {
    int score;
    CatalogEntry entry;
  };
  std::vector<Scored> found;
  for (auto& e : all_entries(std::nullopt)) {
    // Every entry was titled from the cache just now, under its id.
    auto it = titles_.find(e.id);
    if (it == titles_.end()) continue;
    Titled& t = it->second;
    if (!t.folded) {
      t.title_words = folded_words(t.title);
      t.spoken_words = folded_words(t.spoken);
      t.file_words = folded_words(core_.spoken_title(last_component(e.path)));
      t.folded = true;
    }
    const std::vector<std::string>& detail = detail_words(e.detail);
    // The names in the synonyms' order; "NAME in DETAIL" folds to NAME's words, "in" and
    // the detail's, as folding and splitting stop at the spaces between.
    auto in_detail = [&](const std::vector<std::string>& name) {
      std::string out = joined(name);
      out += out.empty() ? "in" : " in";
      for (const auto& w : detail) (out += ' ') += w;
      return out;
    };
    const bool exact = joined(t.title_words) == whole || joined(t.spoken_words) == whole ||
                       joined(t.file_words) == whole || in_detail(t.title_words) == whole ||
                       in_detail(t.spoken_words) == whole;
    if (exact) {
      found.push_back({0, std::move(e)});
      continue;
    }
    auto has = [](const std::vector<std::string>& list, const std::string& w) {
      return std::find(list.begin(), list.end(), w) != list.end();
    };
    const bool all = std::all_of(distinct.begin(), distinct.end(), [&](const std::string& w) {
      return w == "in" || has(t.title_words, w) || has(t.spoken_words, w) || has(t.file_words, w) ||
             has(detail, w);
    });
    if (all) found.push_back({1, std::move(e)});
  }
  std::stable_sort(found.begin(), found.end(), [](const Scored& a, const Scored& b) {
    if (a.score != b.score) return a.score < b.score;
    return a.entry.opened > b.entry.opened;
  });
  std::vector<CatalogEntry> out;
  for (auto& s : found) {
    if (out.size() >= limit) break;
    out.push_back(std::move(s.entry));
  }
  return out;
}

std::optional<CatalogEntry> DocumentCatalog::newest() {
  auto list = entries(CatalogSection::in_folders, 1);
  if (list.empty()) return std::nullopt;
  return std::move(list.front());
}

std::optional<CatalogEntry> DocumentCatalog::entry(const std::string& id) {
  // An identifier is an absolute path; a NUL would name another file to the system.
  if (id.empty() || id.front() != '/' || id.find('\0') != std::string::npos) return std::nullopt;
  if (const std::optional<std::string> folder = f_.covered(id)) {
    const fs::path file(standardized(id));
    const std::string document =
        (fs::path(resolved(file.parent_path().string())) / file.filename()).string();
    if (!core_.is_scanned_document(resolved(*folder), document) || !f_.is_available(id))
      return std::nullopt;
    const Titled* titled = title_of(id);
    if (!titled) return std::nullopt;
    return make_entry(id, *titled, file.parent_path().filename().string(),
                      CatalogSection::in_folders, f_.modified(id).value_or(kDistantPast), id,
                      false);
  }
  for (auto& e : all_entries(CatalogSection::in_folders))
    if (e.id == id) return std::move(e);
  return std::nullopt;
}

std::vector<CatalogCandidate> DocumentCatalog::folder_documents(
    core_api::CoreApi& core, const std::vector<std::string>& folders, std::int64_t limit) {
  const auto count = static_cast<std::uint32_t>(
      std::clamp<std::int64_t>(limit, 0, std::numeric_limits<std::uint32_t>::max()));
  std::vector<CatalogCandidate> out;
  for (auto& d : core.newest_documents(folders, count)) {
    CatalogCandidate c;
    c.path = std::move(d.path);
    c.detail = last_component(d.root);
    const double seconds = d.modified > 0 && d.modified < 1e11 ? d.modified : 0;
    c.opened = kDistantPast +
               std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(seconds));
    out.push_back(std::move(c));
  }
  return out;
}

}  // namespace quarnel::app::intents
