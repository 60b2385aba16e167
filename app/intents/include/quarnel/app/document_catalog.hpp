#pragma once
// The documents the desktop's intents and the shell's search ask about: recently opened ones,
// received ones and the newest of the folders the user granted. The catalog holds no list of
// its own: registered sources give candidates, the catalog merges and orders them and titles
// each from the document itself, cached by modification time. Use on the main executor.

#include <chrono>
#include <cstddef>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace quarnel::app::core_api {
class CoreApi;
}  // namespace quarnel::app::core_api

namespace quarnel::app::intents {

using Clock = std::chrono::system_clock;
using Date = Clock::time_point;

enum class CatalogSection { recent, received, from_mac, in_folders };
inline constexpr CatalogSection kAllSections[] = {CatalogSection::recent, CatalogSection::received,
                                                  CatalogSection::from_mac,
                                                  CatalogSection::in_folders};
std::string_view section_name(CatalogSection section);
std::optional<CatalogSection> section_named(std::string_view name);

struct CatalogCandidate {
  std::string path;    // a file path
  std::string detail;  // shown under the title: the folder's name, "Received"
  Date opened{};       // orders the candidates, newest first
  bool is_favorite = false;
};

struct CatalogSource {
  CatalogSection section = CatalogSection::recent;
  // A source that cannot list now answers nothing.
  std::function<std::vector<CatalogCandidate>()> list;
};

struct CatalogEntry {
  std::string id;  // the standardized path
  std::string title;
  std::string detail;
  CatalogSection section = CatalogSection::recent;
  Date opened{};
  std::string path;
  bool is_favorite = false;
  std::string spoken_title;
  friend bool operator==(const CatalogEntry&, const CatalogEntry&) = default;
};

class DocumentCatalog {
 public:
  // Each section's cross-section queries look at no more than this many entries.
  static constexpr std::size_t kSectionLimit = 500;

  struct Functions {
    // The document's text; nothing when it cannot be read.
    std::function<std::optional<std::string>(const std::string& path)> read;
    // Empty: `modification_date`.
    std::function<std::optional<Date>(const std::string& path)> modified;
    // Empty: `is_present`.
    std::function<bool(const std::string& path)> is_available;
    // The granted folder that covers a path; empty: none does.
    std::function<std::optional<std::string>(const std::string& path)> covered;
    // Empty: every call lists every section anew. Otherwise told the paths a section lists
    // each time it is listed, answering whether its caller will hear of every change to the
    // section's lists and to those files (and then calls `forget`): a section it follows is
    // kept between calls, listed, checked and titled once until forgotten.
    std::function<bool(CatalogSection section, const std::vector<std::string>& paths)> watch;
    // Above 1: documents met for the first time are checked and titled this many at once, on
    // threads of their own, which call `is_available`, `read`, `modified` and the core.
    unsigned title_threads = 0;
  };

  DocumentCatalog(core_api::CoreApi& core, Functions functions);

  void register_sources(std::vector<CatalogSource> sources);
  // What the section lists, or one of the files it lists, changed: it is listed anew.
  void forget(CatalogSection section);

  std::vector<CatalogEntry> entries(CatalogSection section, std::size_t limit);
  // The best matches of all sections, best first; equal scores most recently opened first.
  std::vector<CatalogEntry> matches(std::string_view phrase, std::size_t limit);
  std::optional<CatalogEntry> newest();
  std::optional<CatalogEntry> entry(const std::string& id);

  // The spoken form of the file name; the title, " in " and the detail; the spoken title,
  // " in " and the detail.
  std::vector<std::string> synonyms(const CatalogEntry& entry) const;

  // Candidates for the newest documents across the folders, in the core's order.
  static std::vector<CatalogCandidate> folder_documents(core_api::CoreApi& core,
                                                        const std::vector<std::string>& folders,
                                                        std::int64_t limit);
  static std::optional<Date> modification_date(const std::string& path);
  // Whether the file is there to be read now (a local file system has no placeholders).
  static bool is_present(const std::string& path);

 private:
  // What a search compares of one version of a document, made once per version.
  struct Titled {
    Date date{};
    std::string title;
    std::string spoken;
    bool folded = false;
    std::vector<std::string> title_words, spoken_words, file_words;
    std::string title_joined, spoken_joined, file_joined;  // the words, a space between
  };
  // What the listing's one stat of a file told, so that titling it asks no more: whether a
  // regular file is there, and when it was written.
  struct Facts {
    bool regular = false;
    std::optional<Date> modified;
  };
  // What `read_titles` found of each candidate it was given.
  enum class Read : unsigned char { not_read, absent, titled };
  // The titling of candidates [from, from + read.size()), done before a walk.
  struct Prefetched {
    std::size_t from = 0;
    std::vector<Read> read;
  };
  struct Crew;
  // Candidates [from, end) of one list handed to a crew: the crew's job of each, or none.
  struct Queued {
    std::size_t from = 0;
    std::vector<std::optional<std::size_t>> jobs;
  };
  // A section's merged candidates, newest first, and the entries made of them so far.
  struct Kept {
    bool listed = false;
    std::vector<CatalogCandidate> candidates;
    std::size_t walked = 0;  // the candidates looked at
    std::vector<CatalogEntry> entries;
  };
  // The entries of the leading kept sections, each id once, with their titles.
  struct KeptAll {
    bool valid = false;
    std::size_t sections = 0;
    struct Listed {
      std::size_t section, index;
      Titled* titled;
    };
    std::vector<Listed> listed;
    std::unordered_set<std::string> ids;
  };
  using EachEntry = std::function<void(const CatalogEntry&, Titled&)>;
  const Titled* title_of(const std::string& path);
  const std::vector<std::string>& detail_words(const std::string& detail);
  // `facts`, where asked and the catalog checks files itself, gets each candidate's.
  std::vector<CatalogCandidate> merged(CatalogSection section, std::vector<Facts>* facts = nullptr);
  bool is_watched(CatalogSection section, const std::vector<CatalogCandidate>& candidates);
  // Hands the crew the candidates in [from, end) never titled, each path once per crew.
  Queued queue_titles(Crew& crew, const std::vector<CatalogCandidate>& candidates, std::size_t from,
                      std::size_t end, const std::vector<Facts>& facts);
  // Keeps what the finished crew titled of `queued`.
  Prefetched collect_titles(Crew& crew, const std::vector<CatalogCandidate>& candidates,
                            const Queued& queued);
  // Checks and titles one document met for the first time; on any thread.
  void title_new(const std::string& path, const Facts* facts, Read& state,
                 std::optional<Titled>& made) const;
  std::vector<Read> read_titles(const std::vector<CatalogCandidate>& candidates, std::size_t from,
                                std::size_t end);
  std::size_t walk(std::vector<CatalogCandidate>& candidates, std::size_t from, std::size_t limit,
                   CatalogSection section, std::vector<CatalogEntry>& out, Prefetched prefetched);
  const std::vector<CatalogEntry>& section_entries(CatalogSection section, std::size_t limit,
                                                   std::vector<CatalogEntry>& scratch);
  void each_entry(std::optional<CatalogSection> excluded, const EachEntry& each);
  CatalogEntry make_entry(std::string id, const Titled& titled, std::string detail,
                          CatalogSection section, Date opened, std::string path, bool favorite);

  core_api::CoreApi& core_;
  Functions f_;
  // No `modified` or `is_available` was given: what a listing's stat told stands for them.
  bool own_checks_ = false;
  std::vector<CatalogSource> sources_;
  std::map<std::string, Titled> titles_;
  std::map<std::string, std::vector<std::string>> detail_words_;
  Kept kept_[std::size(kAllSections)];
  KeptAll kept_all_;
};

}  // namespace quarnel::app::intents
