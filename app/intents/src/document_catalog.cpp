#include "quarnel/app/document_catalog.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <filesystem>
#include <limits>
#include <system_error>
#include <thread>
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

std::vector<CatalogCandidate> DocumentCatalog::merged(CatalogSection section) {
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
  return merged;
}

std::vector<DocumentCatalog::Read> DocumentCatalog::read_titles(
    const std::vector<CatalogCandidate>& candidates, std::size_t from, std::size_t end) {
  std::vector<Read> found(end - from, Read::not_read);
  // Only documents never titled: a changed one is read again where it is met, as ever.
  std::vector<std::size_t> unread;
  for (std::size_t i = from; i < end; ++i)
    if (!titles_.contains(standardized(candidates[i].path))) unread.push_back(i);
  // Below a few documents the threads cost more than they save.
  constexpr std::size_t kFewest = 8;
  if (unread.size() < kFewest) return found;
  std::vector<std::optional<Titled>> made(unread.size());
  std::vector<Read> state(unread.size(), Read::not_read);
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t n; (n = next.fetch_add(1)) < unread.size();) {
      const std::string& path = candidates[unread[n]].path;
      try {
        if (!f_.is_available(path)) {
          state[n] = Read::absent;
          continue;
        }
        const std::optional<Date> date = f_.modified(path);
        if (!date) continue;
        const std::optional<std::string> text = f_.read(path);
        if (!text) continue;
        Titled t;
        t.date = *date;
        t.title = core_.document_title(*text, last_component(path));
        t.spoken = core_.spoken_title(t.title);
        t.title_words = folded_words(t.title);
        t.spoken_words = folded_words(t.spoken);
        t.file_words = folded_words(core_.spoken_title(last_component(path)));
        t.title_joined = joined(t.title_words);
        t.spoken_joined = joined(t.spoken_words);
        t.file_joined = joined(t.file_words);
        t.folded = true;
        made[n] = std::move(t);
        state[n] = Read::titled;
      } catch (...) {
        // Nothing may leave a thread; the document is read where it is met.
      }
    }
  };
  {
    const std::size_t count = std::min<std::size_t>(f_.title_threads, unread.size());
    std::vector<std::jthread> threads;
    try {
      for (std::size_t t = 1; t < count; ++t) threads.emplace_back(work);
    } catch (const std::system_error&) {
      // Fewer threads: this one works too.
    }
    work();
  }
  for (std::size_t n = 0; n < unread.size(); ++n) {
    if (made[n]) titles_.try_emplace(standardized(candidates[unread[n]].path), std::move(*made[n]));
    found[unread[n] - from] = state[n];
  }
  return found;
}

std::size_t DocumentCatalog::walk(std::vector<CatalogCandidate>& candidates, std::size_t from,
                                  std::size_t limit, CatalogSection section,
                                  std::vector<CatalogEntry>& out) {
  std::size_t i = from;
  std::size_t read_from = from, read_to = from;
  std::vector<Read> read;
  for (; i < candidates.size() && out.size() < limit; ++i) {
    if (i == read_to && f_.title_threads > 1) {
      read_from = i;
      read_to = std::min(candidates.size(), i + (limit - out.size()));
      read = read_titles(candidates, read_from, read_to);
    }
    CatalogCandidate& c = candidates[i];
    // What was checked and titled just now is not asked again.
    const Read just =
        i < read_to && i - read_from < read.size() ? read[i - read_from] : Read::not_read;
    if (just == Read::absent) continue;
    const Titled* titled = nullptr;
    if (just == Read::titled) {
      auto it = titles_.find(standardized(c.path));
      if (it != titles_.end()) titled = &it->second;
    } else if (f_.is_available(c.path)) {
      titled = title_of(c.path);
    }
    if (!titled) continue;
    std::string id = standardized(c.path);
    out.push_back(make_entry(std::move(id), *titled, std::move(c.detail), section, c.opened,
                             std::move(c.path), c.is_favorite));
  }
  return i;
}

const std::vector<CatalogEntry>& DocumentCatalog::section_entries(
    CatalogSection section, std::size_t limit, std::vector<CatalogEntry>& scratch) {
  Kept& kept = kept_[static_cast<std::size_t>(section)];
  if (!kept.listed) {
    std::vector<CatalogCandidate> candidates = merged(section);
    bool watched = false;
    if (f_.watch) {
      std::vector<std::string> paths;
      paths.reserve(candidates.size());
      for (const auto& c : candidates) paths.push_back(c.path);
      watched = f_.watch(section, paths);
    }
    if (!watched) {
      walk(candidates, 0, limit, section, scratch);
      return scratch;
    }
    kept.listed = true;
    kept.candidates = std::move(candidates);
  }
  // Entries only grow here: what was made for a smaller limit starts the longer list.
  if (kept.entries.size() < limit && kept.walked < kept.candidates.size())
    kept.walked = walk(kept.candidates, kept.walked, limit, section, kept.entries);
  return kept.entries;
}

void DocumentCatalog::forget(CatalogSection section) {
  kept_[static_cast<std::size_t>(section)] = Kept{};
  kept_all_ = KeptAll{};
}

std::vector<CatalogEntry> DocumentCatalog::entries(CatalogSection section, std::size_t limit) {
  if (limit == 0) return {};
  std::vector<CatalogEntry> scratch;
  const std::vector<CatalogEntry>& made = section_entries(section, limit, scratch);
  if (&made == &scratch) return scratch;
  return {made.begin(), made.begin() + static_cast<std::ptrdiff_t>(std::min(limit, made.size()))};
}

void DocumentCatalog::each_entry(std::optional<CatalogSection> excluded, const EachEntry& each) {
  constexpr std::size_t kSections = std::size(kAllSections);
  auto titled = [this](const std::string& id) -> Titled* {
    // Every entry was titled under its id when it was made.
    auto it = titles_.find(id);
    return it == titles_.end() ? nullptr : &it->second;
  };
  // An unkept section met while the kept ones are gathered, made once for both.
  std::vector<CatalogEntry> pending;
  std::size_t pending_section = kSections;
  if (!kept_all_.valid) {
    kept_all_ = KeptAll{};
    kept_all_.valid = true;
    for (std::size_t s = 0; s < kSections && f_.watch; ++s) {
      const std::vector<CatalogEntry>& made =
          section_entries(kAllSections[s], kSectionLimit, pending);
      if (&made == &pending) {
        pending_section = s;
        break;
      }
      const std::size_t n = std::min(made.size(), kSectionLimit);
      for (std::size_t i = 0; i < n; ++i) {
        if (!kept_all_.ids.insert(made[i].id).second) continue;
        if (Titled* t = titled(made[i].id)) kept_all_.listed.push_back({s, i, t});
      }
      kept_all_.sections = s + 1;
    }
  }
  const bool use_kept = !excluded || static_cast<std::size_t>(*excluded) >= kept_all_.sections;
  std::size_t s = 0;
  if (use_kept) {
    for (const auto& l : kept_all_.listed) each(kept_[l.section].entries[l.index], *l.titled);
    s = kept_all_.sections;
  }
  std::unordered_set<std::string> seen;
  std::vector<CatalogEntry> scratch;
  for (; s < kSections; ++s) {
    if (excluded && *excluded == kAllSections[s]) continue;
    scratch.clear();
    const std::vector<CatalogEntry>& made =
        s == pending_section ? pending : section_entries(kAllSections[s], kSectionLimit, scratch);
    const std::size_t n = std::min(made.size(), kSectionLimit);
    for (std::size_t i = 0; i < n; ++i) {
      const CatalogEntry& e = made[i];
      if (use_kept && kept_all_.ids.contains(e.id)) continue;
      if (!seen.insert(e.id).second) continue;
      if (Titled* t = titled(e.id)) each(e, *t);
    }
  }
}

namespace {

// Whether `whole` is NAME's words, "in" and the detail's, as "NAME in DETAIL" folds: folding
// and splitting stop at the spaces between.
bool is_in_detail(std::string_view whole, const std::string& name,
                  const std::vector<std::string>& detail) {
  if (!name.empty()) {
    if (!whole.starts_with(name)) return false;
    whole.remove_prefix(name.size());
    if (!whole.starts_with(' ')) return false;
    whole.remove_prefix(1);
  }
  if (!whole.starts_with("in")) return false;
  whole.remove_prefix(2);
  for (const auto& w : detail) {
    if (!whole.starts_with(' ')) return false;
    whole.remove_prefix(1);
    if (!whole.starts_with(w)) return false;
    whole.remove_prefix(w.size());
  }
  return whole.empty();
}

}  // namespace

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
  each_entry(std::nullopt, [&](const CatalogEntry& e, Titled& t) {
    if (!t.folded) {
      t.title_words = folded_words(t.title);
      t.spoken_words = folded_words(t.spoken);
      t.file_words = folded_words(core_.spoken_title(last_component(e.path)));
      t.title_joined = joined(t.title_words);
      t.spoken_joined = joined(t.spoken_words);
      t.file_joined = joined(t.file_words);
      t.folded = true;
    }
    const std::vector<std::string>& detail = detail_words(e.detail);
    // The names in the synonyms' order.
    const bool exact = t.title_joined == whole || t.spoken_joined == whole ||
                       t.file_joined == whole || is_in_detail(whole, t.title_joined, detail) ||
                       is_in_detail(whole, t.spoken_joined, detail);
    if (exact) {
      found.push_back({0, e});
      return;
    }
    auto has = [](const std::vector<std::string>& list, const std::string& w) {
      return std::find(list.begin(), list.end(), w) != list.end();
    };
    const bool all = std::all_of(distinct.begin(), distinct.end(), [&](const std::string& w) {
      return w == "in" || has(t.title_words, w) || has(t.spoken_words, w) || has(t.file_words, w) ||
             has(detail, w);
    });
    if (all) found.push_back({1, e});
  });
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
  std::optional<CatalogEntry> found;
  each_entry(CatalogSection::in_folders, [&](const CatalogEntry& e, Titled&) {
    if (!found && e.id == id) found = e;
  });
  return found;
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
