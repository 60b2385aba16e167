/*
 * Turns what the sources list into titled entries and searches them. `merged` joins a section's
 * candidates and sorts them newest first, `walk` turns them into entries until a limit is met, and
 * `each_entry` passes the sections' entries on, each id once, to `matches` and `entry`. Titles
 * live in `titles_` under the standardized path and hold for one modification date. A watched
 * section's list stays in `kept_` until `forget`; `kept_all_` points into both, so it is dropped
 * along with any kept section. With more than one title thread, a `Crew` reads new documents
 * ahead, but the maps are touched on the calling thread alone.
 */
#include "quarnel/app/document_catalog.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <filesystem>
#include <limits>
#include <mutex>
#include <numeric>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "quarnel/app/core_api.hpp"
#include "quarnel/app/file_stamp.hpp"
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
  // The loop would take the nothing after the root's slash for an empty part.
  if (path == "/") return true;
  if (path.empty()) return false;
  std::size_t start = path.front() == '/' ? 1 : 0;
  // `<=` lets a final slash count: in "/a/" the last start equals the size, the part is empty and
  // the path is not standard, while "/a" ends the loop.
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
  // Normalizing can leave a slash at the end: "/a/b/.." becomes "/a/", which has to be the same
  // key as "/a".
  std::string out = fs::path(path).lexically_normal().string();
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

// Symbolic links resolved where the file is there; the standardized path otherwise.
std::string resolved(const std::string& path) {
  std::error_code ec;
  // Only the leading part that exists has its links resolved; the rest is appended as written and
  // normalized, so a missing file is no error by itself.
  const fs::path real = fs::weakly_canonical(fs::path(path), ec);
  return ec ? standardized(path) : standardized(real.string());
}

// The file itself where it is there, so that a document listed under two names (a link, a
// ".." on the way) counts once; its standardized path otherwise. One stat, where resolving
// every link on the way cost a system call per folder of the path for each candidate of
// each search; `st` keeps it, `found` says whether it is the file's.
std::string identity(const std::string& path, struct stat& st, bool& found) {
  found = ::stat(path.c_str(), &st) == 0;
  if (!found) return standardized(path);
  // No path holds a NUL, so no path reads as a file's identity.
  std::string out(1, '\0');
  // The colon keeps the numbers apart: device 1 with inode 23 would otherwise read like device 12
  // with inode 3.
  out += std::to_string(st.st_dev);
  out += ':';
  out += std::to_string(st.st_ino);
  return out;
}

// Standardizing first drops a final slash, after which the file name would be empty: "/home/docs/"
// gives "docs".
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
  // Reached only by a value outside the enumeration.
  return "recent";
}

// Looks the name up through `section_name`, so the two directions cannot disagree; an unknown name
// gives nothing.
std::optional<CatalogSection> section_named(std::string_view name) {
  for (CatalogSection s : kAllSections)
    if (section_name(s) == name) return s;
  return std::nullopt;
}

// `own_checks_` has to be worked out before the defaults below fill the empty functions. It reads
// `f_`, not the moved-from parameter, and relies on `f_` being declared first in the class.
DocumentCatalog::DocumentCatalog(core_api::CoreApi& core, Functions functions)
    : core_(core), f_(std::move(functions)), own_checks_(!f_.modified && !f_.is_available) {
  if (!f_.modified) f_.modified = &DocumentCatalog::modification_date;
  if (!f_.is_available) f_.is_available = &DocumentCatalog::is_present;
  if (!f_.covered) f_.covered = [](const std::string&) { return std::optional<std::string>(); };
  if (!f_.read) f_.read = [](const std::string&) { return std::optional<std::string>(); };
}

// Adds to the sources already there. A section that is already kept is not listed again for a new
// source until it is forgotten.
void DocumentCatalog::register_sources(std::vector<CatalogSource> sources) {
  for (auto& s : sources) sources_.push_back(std::move(s));
}

std::optional<Date> DocumentCatalog::modification_date(const std::string& path) {
  std::error_code ec;
  const auto when = fs::last_write_time(fs::path(path), ec);
  if (ec) return std::nullopt;
  // File times have a clock of their own; they are converted to the system clock and cut to its
  // resolution so that they compare with other dates.
  return std::chrono::time_point_cast<Date::duration>(std::chrono::file_clock::to_sys(when));
}

bool DocumentCatalog::is_present(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(fs::path(path), ec);
}

// Gives the cached title while the file's date equals the stored one, and reads the document again
// on any other date, an older one included. Null means that the file has no date or could not be
// read. The pointer goes into `titles_`, whose elements stay in place as others are added.
const DocumentCatalog::Titled* DocumentCatalog::title_of(const std::string& path) {
  const std::string key = standardized(path);
  // The date is taken before the text: if the file is written in between, the stored date is the
  // older one and the next call reads again.
  const std::optional<Date> date = f_.modified(path);
  if (!date) return nullptr;
  if (auto it = titles_.find(key); it != titles_.end() && it->second.date == *date)
    return &it->second;
  const std::optional<std::string> text = f_.read(path);
  if (!text) return nullptr;
  // An existing element is overwritten in place, so pointers held in `kept_all_` stay good; the
  // reset also clears `folded`, and `matches` then makes the words anew.
  Titled& t = titles_[key];
  t = Titled{};
  t.date = *date;
  t.title = core_.document_title(*text, last_component(path));
  t.spoken = core_.spoken_title(t.title);
  return &t;
}

// The words of a detail, folded once and then looked up. Use the reference before the next call,
// since that one may clear the map, which happens past 2000 details.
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

// Asks the section's sources in the order they were registered and keeps one candidate per file.
// `facts` is filled in step with the result when the catalog uses its own file checks; otherwise
// it is left as it was, and `queue_titles` takes an empty one to mean that nothing is known.
std::vector<CatalogCandidate> DocumentCatalog::merged(CatalogSection section,
                                                      std::vector<Facts>* facts) {
  std::vector<CatalogCandidate> merged;
  std::vector<Facts> merged_facts;
  const bool with_facts = facts && own_checks_;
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
      struct stat st {};
      bool found = false;
      // `at` maps a file's identity to its place in `merged`; the size before the push is the new
      // candidate's index.
      auto [it, added] = at.try_emplace(identity(c.path, st, found), merged.size());
      if (added) {
        merged.push_back(std::move(c));
        // Another name of the same file has the same facts.
        if (with_facts)
          merged_facts.push_back({found && S_ISREG(st.st_mode), files::modification_time(st)});
        continue;
      }
      CatalogCandidate& kept = merged[it->second];
      // The name opened last wins, and on equal dates the one listed first stays. A file listed as
      // "/a" on Monday and through a link "/b" on Tuesday is shown as "/b" with Tuesday's date.
      if (c.opened > kept.opened) {
        kept.path = std::move(c.path);
        kept.detail = std::move(c.detail);
        kept.opened = c.opened;
      }
      // A favorite under one of its names is a favorite, whichever name is kept.
      kept.is_favorite = kept.is_favorite || c.is_favorite;
    }
  }
  if (!with_facts) {
    // Stable, so equally old candidates keep the order of their sources.
    std::stable_sort(merged.begin(), merged.end(),
                     [](const auto& a, const auto& b) { return a.opened > b.opened; });
    return merged;
  }
  // The same order, the facts beside.
  std::vector<std::size_t> order(merged.size());
  // Indices are sorted instead of the candidates, so that both lists can then be copied out in one
  // order.
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return merged[a].opened > merged[b].opened;
  });
  std::vector<CatalogCandidate> out;
  out.reserve(merged.size());
  facts->clear();
  facts->reserve(merged.size());
  for (const std::size_t i : order) {
    out.push_back(std::move(merged[i]));
    facts->push_back(merged_facts[i]);
  }
  return out;
}

// Tells the watcher the merged paths, one name per file. False means that the section must not be
// kept, as nobody would call `forget` for it.
bool DocumentCatalog::is_watched(CatalogSection section,
                                 const std::vector<CatalogCandidate>& candidates) {
  if (!f_.watch) return false;
  std::vector<std::string> paths;
  paths.reserve(candidates.size());
  for (const auto& c : candidates) paths.push_back(c.path);
  return f_.watch(section, paths);
}

// Documents met for the first time, checked and titled on threads of their own, handed out a
// few at a time, while the main thread goes on listing; the main thread joins in at `finish`.
// The threads start once there is enough work to be worth them.
struct DocumentCatalog::Crew {
  // A job is written by the one thread that took it, and its results are read after `finish` has
  // joined the threads.
  struct Job {
    std::string path;
    std::optional<Facts> facts;
    Read state = Read::not_read;
    std::optional<Titled> made;
  };
  // Below a few documents the threads cost more than they save.
  static constexpr std::size_t kFewest = 8;
  static constexpr std::size_t kBatch = 4;

  explicit Crew(const DocumentCatalog& catalog) : catalog_(catalog) {}
  // Without closing, a thread waiting for work would wait for good and joining it would hang.
  ~Crew() { finish(); }
  Crew(const Crew&) = delete;
  Crew& operator=(const Crew&) = delete;

  // The number returned is the job's place in `jobs_`, which stays valid because jobs are not
  // removed.
  std::size_t add(std::string path, std::optional<Facts> facts) {
    std::size_t n;
    {
      std::lock_guard lock(mutex_);
      n = jobs_.size();
      jobs_.push_back({std::move(path), facts, Read::not_read, std::nullopt});
    }
    ready_.notify_one();
    return n;
  }
  // After a section's jobs: the threads start where there are enough.
  void start_if_worth() {
    if (started_ || jobs_.size() < kFewest) return;
    started_ = true;
    try {
      const std::size_t count = std::min<std::size_t>(catalog_.f_.title_threads, jobs_.size());
      // Counting from 1 leaves a share for the main thread: with four title threads and ten jobs,
      // three are started.
      for (std::size_t t = 1; t < count; ++t) threads_.emplace_back([this] { run(); });
    } catch (const std::system_error&) {
      // Fewer threads: the main thread works too.
    }
  }
  // Every job done, unless there were too few to start: those stay unread.
  void finish() {
    {
      std::lock_guard lock(mutex_);
      // The destructor calls this again after an explicit `finish`; the second call does nothing.
      if (closed_) return;
      closed_ = true;
    }
    ready_.notify_all();
    // The main thread takes jobs too, until none are left to hand out. Clearing the threads joins
    // them, which waits for the batches they still hold.
    if (started_) run();
    threads_.clear();
  }
  Job& job(std::size_t n) { return jobs_[n]; }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      ready_.wait(lock, [this] { return next_ < jobs_.size() || closed_; });
      // Jobs are looked at before leaving, so closing does not drop what is still queued.
      if (next_ >= jobs_.size()) return;
      Job* batch[kBatch];
      std::size_t count = 0;
      // A deque's elements stay where they are while more are added.
      for (; count < kBatch && next_ < jobs_.size(); ++count) batch[count] = &jobs_[next_++];
      // Reading goes on without the lock, or the threads would take turns. The batch was claimed
      // under it by moving `next_`, so no other thread holds the same jobs.
      lock.unlock();
      for (std::size_t i = 0; i < count; ++i)
        catalog_.title_new(batch[i]->path, batch[i]->facts ? &*batch[i]->facts : nullptr,
                           batch[i]->state, batch[i]->made);
      lock.lock();
    }
  }

  const DocumentCatalog& catalog_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Job> jobs_;
  std::size_t next_ = 0;
  bool closed_ = false;
  bool started_ = false;
  std::vector<std::jthread> threads_;
  std::unordered_map<std::string, std::size_t> queued_;

  friend class DocumentCatalog;
};

// Reports through `state` and `made`. `absent` lets `walk` skip the file; a file without a date or
// text, or an exception, leaves `not_read`, and `walk` then tries it again on its own thread.
void DocumentCatalog::title_new(const std::string& path, const Facts* facts, Read& state,
                                std::optional<Titled>& made) const {
  try {
    std::optional<Date> date;
    if (facts) {
      // The listing's stat already answered both questions, so a whole file system call or two per
      // document is spared.
      if (!facts->regular) {
        state = Read::absent;
        return;
      }
      date = facts->modified;
      if (!date) return;
    } else {
      if (!f_.is_available(path)) {
        state = Read::absent;
        return;
      }
      date = f_.modified(path);
      if (!date) return;
    }
    const std::optional<std::string> text = f_.read(path);
    if (!text) return;
    Titled t;
    t.date = *date;
    t.title = core_.document_title(*text, last_component(path));
    t.spoken = core_.spoken_title(t.title);
    // The words for searching are made here as well, so that `matches` finds them ready.
    t.title_words = folded_words(t.title);
    t.spoken_words = folded_words(t.spoken);
    t.file_words = folded_words(core_.spoken_title(last_component(path)));
    t.title_joined = joined(t.title_words);
    t.spoken_joined = joined(t.spoken_words);
    t.file_joined = joined(t.file_words);
    t.folded = true;
    // Set before the state, so that `titled` is not told without a title.
    made = std::move(t);
    state = Read::titled;
  } catch (...) {
    // Nothing may leave a thread; the document is read where it is met.
  }
}

// Gives the crew one job per path and notes which candidate waits for which job. A path queued by
// an earlier section gets the same job number. Needs `from` <= `end`, and `facts` either empty or
// as long as `candidates`.
DocumentCatalog::Queued DocumentCatalog::queue_titles(
    Crew& crew, const std::vector<CatalogCandidate>& candidates, std::size_t from, std::size_t end,
    const std::vector<Facts>& facts) {
  Queued q;
  q.from = from;
  // Slots count from `from`: for candidates 10 to 12 there are three, and candidate 12 has slot 2.
  // An empty slot means that the title is already known.
  q.jobs.resize(end - from);
  for (std::size_t i = from; i < end; ++i) {
    // Only documents never titled: a changed one is read again where it is met, as ever.
    std::string key = standardized(candidates[i].path);
    if (titles_.contains(key)) continue;
    auto [it, added] = crew.queued_.try_emplace(std::move(key), 0);
    if (added) {
      // The 0 put in with the key was a placeholder; the real number exists once the job is added.
      it->second = crew.add(candidates[i].path,
                            i < facts.size() ? std::optional<Facts>(facts[i]) : std::nullopt);
    }
    q.jobs[i - from] = it->second;
  }
  crew.start_if_worth();
  return q;
}

// Call it after `finish`, since it reads the jobs without a lock.
DocumentCatalog::Prefetched DocumentCatalog::collect_titles(
    Crew& crew, const std::vector<CatalogCandidate>& candidates, const Queued& queued) {
  Prefetched p;
  p.from = queued.from;
  p.read.assign(queued.jobs.size(), Read::not_read);
  for (std::size_t n = 0; n < queued.jobs.size(); ++n) {
    if (!queued.jobs[n]) continue;
    Crew::Job& job = crew.job(*queued.jobs[n]);
    if (job.made) {
      // Two candidates may share a job: the first one moves the title into the map, the second
      // finds `made` empty and takes the state alone.
      titles_.try_emplace(standardized(candidates[queued.from + n].path), std::move(*job.made));
      job.made.reset();
    }
    p.read[n] = job.state;
  }
  return p;
}

// Titles one stretch of a list with a crew of its own and waits for it. With fewer than eight new
// documents nothing is started, and their states come back as `not_read`.
std::vector<DocumentCatalog::Read> DocumentCatalog::read_titles(
    const std::vector<CatalogCandidate>& candidates, std::size_t from, std::size_t end) {
  Crew crew(*this);
  const Queued queued = queue_titles(crew, candidates, from, end, {});
  crew.finish();
  return collect_titles(crew, candidates, queued).read;
}

// Appends entries to `out` until it holds `limit` of them, and returns the index to go on from.
// Candidates that are gone or unreadable do not count toward the limit. Paths and details are
// moved out of the candidates used, so those must not be walked twice.
std::size_t DocumentCatalog::walk(std::vector<CatalogCandidate>& candidates, std::size_t from,
                                  std::size_t limit, CatalogSection section,
                                  std::vector<CatalogEntry>& out, Prefetched prefetched) {
  std::size_t i = from;
  std::size_t read_from = from, read_to = from;
  std::vector<Read> read;
  // Titles read ahead are used only when they begin where this walk does.
  if (!prefetched.read.empty() && prefetched.from == from) {
    read_to = from + prefetched.read.size();
    read = std::move(prefetched.read);
  }
  for (; i < candidates.size() && out.size() < limit; ++i) {
    // At the end of what was read ahead, as many more are read as entries are missing: with limit
    // 5 and three made, the next two. If one of them is absent, a further stretch follows.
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
      // The title was put in the map by `collect_titles`, possibly for another candidate with the
      // same path.
      auto it = titles_.find(standardized(c.path));
      if (it != titles_.end()) titled = &it->second;
    } else if (f_.is_available(c.path)) {
      titled = title_of(c.path);
    }
    if (!titled) continue;
    // Made in a statement of its own, because the path is moved away in the call below.
    std::string id = standardized(c.path);
    out.push_back(make_entry(std::move(id), *titled, std::move(c.detail), section, c.opened,
                             std::move(c.path), c.is_favorite));
  }
  return i;
}

// The result is either the kept entries or `scratch`, which has to come in empty. Kept entries may
// be more than `limit`, left from a larger request, so callers cut them.
const std::vector<CatalogEntry>& DocumentCatalog::section_entries(
    CatalogSection section, std::size_t limit, std::vector<CatalogEntry>& scratch) {
  Kept& kept = kept_[static_cast<std::size_t>(section)];
  // Nothing is marked as kept until the watcher agrees, so an unwatched section is listed again at
  // the next call.
  if (!kept.listed) {
    std::vector<CatalogCandidate> candidates = merged(section);
    if (!is_watched(section, candidates)) {
      walk(candidates, 0, limit, section, scratch, {});
      return scratch;
    }
    kept.listed = true;
    kept.candidates = std::move(candidates);
  }
  // Entries only grow here: what was made for a smaller limit starts the longer list.
  if (kept.entries.size() < limit && kept.walked < kept.candidates.size())
    kept.walked = walk(kept.candidates, kept.walked, limit, section, kept.entries, {});
  return kept.entries;
}

// `kept_all_` holds indices into the entries dropped here, so both go together. The titles stay,
// and a document whose date is unchanged is not read again.
void DocumentCatalog::forget(CatalogSection section) {
  kept_[static_cast<std::size_t>(section)] = Kept{};
  kept_all_ = KeptAll{};
}

std::vector<CatalogEntry> DocumentCatalog::entries(CatalogSection section, std::size_t limit) {
  if (limit == 0) return {};
  std::vector<CatalogEntry> scratch;
  const std::vector<CatalogEntry>& made = section_entries(section, limit, scratch);
  // The address tells whose list it is: the local one can be returned whole, the kept one is
  // copied up to the limit.
  if (&made == &scratch) return scratch;
  return {made.begin(), made.begin() + static_cast<std::ptrdiff_t>(std::min(limit, made.size()))};
}

// Calls `each` once per id in the order of `kAllSections`, so a document in two sections appears
// as the earlier one's entry. Kept sections at the front are gathered once into `kept_all_`; the
// rest are made on each call.
void DocumentCatalog::each_entry(std::optional<CatalogSection> excluded, const EachEntry& each) {
  constexpr std::size_t kSections = std::size(kAllSections);
  auto titled = [this](const std::string& id) -> Titled* {
    // Every entry was titled under its id when it was made.
    auto it = titles_.find(id);
    return it == titles_.end() ? nullptr : &it->second;
  };
  // An unkept section met while the kept ones are gathered, made once for both.
  std::vector<CatalogEntry> pending;
  // One past the last section stands for none pending.
  std::size_t pending_section = kSections;
  if (!kept_all_.valid && f_.watch) {
    kept_all_ = KeptAll{};
    kept_all_.valid = true;
    // Every section is listed before any is walked, so that on threads the titles of the
    // first are read while the next is listed.
    std::optional<Crew> crew;
    if (f_.title_threads > 1) crew.emplace(*this);
    Queued queued[kSections];
    std::vector<CatalogCandidate> unkept;
    Queued unkept_queued;
    std::size_t listed = 0;
    for (; listed < kSections; ++listed) {
      const CatalogSection section = kAllSections[listed];
      Kept& kept = kept_[listed];
      std::vector<Facts> facts;
      if (!kept.listed) {
        std::vector<CatalogCandidate> candidates = merged(section, crew ? &facts : nullptr);
        // `kept_all_` covers an unbroken run from the first section, so gathering ends at the
        // first one that is not watched. Its list is used further down instead of being made
        // twice.
        if (!is_watched(section, candidates)) {
          pending_section = listed;
          unkept = std::move(candidates);
          if (crew)
            unkept_queued =
                queue_titles(*crew, unkept, 0, std::min(unkept.size(), kSectionLimit), facts);
          break;
        }
        kept.listed = true;
        kept.candidates = std::move(candidates);
      }
      // Only what is still missing is queued: with 480 entries made, 20 more candidates. `facts`
      // fits these indices, since a section listed just now has not been walked, and for one
      // listed before it is empty.
      if (crew && kept.entries.size() < kSectionLimit && kept.walked < kept.candidates.size())
        queued[listed] = queue_titles(
            *crew, kept.candidates, kept.walked,
            std::min(kept.candidates.size(), kept.walked + (kSectionLimit - kept.entries.size())),
            facts);
    }
    // The jobs may be read only after this, so it comes before the first `collect_titles`.
    if (crew) crew->finish();
    for (std::size_t s = 0; s < listed; ++s) {
      Kept& kept = kept_[s];
      if (kept.entries.size() < kSectionLimit && kept.walked < kept.candidates.size())
        kept.walked =
            walk(kept.candidates, kept.walked, kSectionLimit, kAllSections[s], kept.entries,
                 crew ? collect_titles(*crew, kept.candidates, queued[s]) : Prefetched{});
      const std::vector<CatalogEntry>& made = kept.entries;
      const std::size_t n = std::min(made.size(), kSectionLimit);
      for (std::size_t i = 0; i < n; ++i) {
        // An id an earlier section has is left out here, though its entry stays in this section's
        // own list.
        if (!kept_all_.ids.insert(made[i].id).second) continue;
        if (Titled* t = titled(made[i].id)) kept_all_.listed.push_back({s, i, t});
      }
      kept_all_.sections = s + 1;
    }
    if (pending_section < kSections)
      walk(unkept, 0, kSectionLimit, kAllSections[pending_section], pending,
           crew ? collect_titles(*crew, unkept, unkept_queued) : Prefetched{});
  }
  // The gathered list can serve only if the excluded section is not in it. With `in_folders`
  // excluded, which is index 3, three gathered sections can be used, but with all four gathered
  // the sections are gone through one by one.
  const bool use_kept = !excluded || static_cast<std::size_t>(*excluded) >= kept_all_.sections;
  std::size_t s = 0;
  if (use_kept) {
    // Entries are reached by index, because their vector may move when a section grows.
    for (const auto& l : kept_all_.listed) each(kept_[l.section].entries[l.index], *l.titled);
    s = kept_all_.sections;
  }
  std::unordered_set<std::string> seen;
  std::vector<CatalogEntry> scratch;
  for (; s < kSections; ++s) {
    if (excluded && *excluded == kAllSections[s]) continue;
    // `walk` counts what is already in the list toward the limit, so leftovers of the last section
    // would shorten this one.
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
  // A title of signs alone folds to no words: "*** in docs" becomes "in docs", with nothing before
  // the "in".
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
    // A longer word fails at the next step, which wants a space or the end. "cafe in docs" with
    // the name "cafe" is used up piece by piece and matches; "cafe in docsx" leaves "x" and does
    // not.
    if (!whole.starts_with(w)) return false;
    whole.remove_prefix(w.size());
  }
  return whole.empty();
}

}  // namespace

std::vector<CatalogEntry> DocumentCatalog::matches(std::string_view phrase, std::size_t limit) {
  const std::vector<std::string> wanted = folded_words(phrase);
  // A phrase without letters or numbers finds nothing; the test for all words below would
  // otherwise hold for every document.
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
    // Done at the first search that meets this version; titles made by a crew come with it done.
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
    // Score 0 is the whole phrase as a name, alone or with its detail; score 1 is the same words
    // anywhere, in any order.
    if (exact) {
      found.push_back({0, e});
      return;
    }
    auto has = [](const std::vector<std::string>& list, const std::string& w) {
      return std::find(list.begin(), list.end(), w) != list.end();
    };
    const bool all = std::all_of(distinct.begin(), distinct.end(), [&](const std::string& w) {
      // "in" needs no match, so "docs in cafe" still finds "Café" in "docs", and the phrase "in"
      // alone matches every entry with score 1.
      return w == "in" || has(t.title_words, w) || has(t.spoken_words, w) || has(t.file_words, w) ||
             has(detail, w);
    });
    if (all) found.push_back({1, e});
  });
  // Stable, so equal scores and dates keep the order of the sections.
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
  // The limit counts entries, not candidates: if the newest file is gone, the walk goes on to the
  // next one that can be read.
  auto list = entries(CatalogSection::in_folders, 1);
  if (list.empty()) return std::nullopt;
  return std::move(list.front());
}

// A path under a granted folder is checked directly, without listing anything, so it is found even
// when it is not among the newest. Other paths count only if a source outside the folders lists
// them.
std::optional<CatalogEntry> DocumentCatalog::entry(const std::string& id) {
  // An identifier is an absolute path; a NUL would name another file to the system.
  if (id.empty() || id.front() != '/' || id.find('\0') != std::string::npos) return std::nullopt;
  if (const std::optional<std::string> folder = f_.covered(id)) {
    const fs::path file(standardized(id));
    const std::string document =
        (fs::path(resolved(file.parent_path().string())) / file.filename()).string();
    // The granted folder is resolved too, so that both paths are compared in the same form.
    if (!core_.is_scanned_document(resolved(*folder), document) || !f_.is_available(id))
      return std::nullopt;
    const Titled* titled = title_of(id);
    if (!titled) return std::nullopt;
    // The file may vanish after it was titled; the entry then gets the earliest date instead of
    // failing.
    return make_entry(id, *titled, file.parent_path().filename().string(),
                      CatalogSection::in_folders, f_.modified(id).value_or(kDistantPast), id,
                      false);
  }
  std::optional<CatalogEntry> found;
  each_entry(CatalogSection::in_folders, [&](const CatalogEntry& e, Titled&) {
    // The walk over the entries cannot be stopped, so the later ones are passed over once one is
    // found.
    if (!found && e.id == id) found = e;
  });
  return found;
}

std::vector<CatalogCandidate> DocumentCatalog::folder_documents(
    core_api::CoreApi& core, const std::vector<std::string>& folders, std::int64_t limit) {
  // A negative limit becomes 0, and one too large for 32 bits becomes the largest count instead of
  // wrapping round.
  const auto count = static_cast<std::uint32_t>(
      std::clamp<std::int64_t>(limit, 0, std::numeric_limits<std::uint32_t>::max()));
  std::vector<CatalogCandidate> out;
  for (auto& d : core.newest_documents(folders, count)) {
    CatalogCandidate c;
    c.path = std::move(d.path);
    c.detail = last_component(d.root);
    // A time that is zero, negative, not a number or 1e11 seconds and more becomes 0, so the
    // document sorts with those that have no date.
    const double seconds = d.modified > 0 && d.modified < 1e11 ? d.modified : 0;
    c.opened = kDistantPast +
               std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(seconds));
    out.push_back(std::move(c));
  }
  return out;
}

}  // namespace quarnel::app::intents
