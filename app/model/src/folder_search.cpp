/*
 * Runs the folder search as the user types and maps hits to highlight spans. Changes to the query,
 * the options or the folder revision lead to changed, which compares keys and restarts a debounced
 * search. Answers are written back into the model. A shared flag for each run decides whether its
 * answer still counts.
 */
#include "quarnel/app/folder_search.hpp"

#include "quarnel/app/section_path.hpp"
#include "quarnel/app/shared_workspace.hpp"

namespace quarnel::app::model {

FolderSearchRun::FolderSearchRun(FolderSearch& model,
                                 const runtime::Observable<std::int64_t>& revision,
                                 runtime::Executor& main, Search search)
    : model_(model), revision_(revision), main_(main), search_(std::move(search)) {
  subscriptions_.push_back(model_.query.subscribe([this] { changed(); }));
  subscriptions_.push_back(model_.options.subscribe([this] { changed(); }));
  subscriptions_.push_back(revision_.subscribe([this] { changed(); }));
  // The starting key lets changed ignore notifications that alter nothing.
  key_ = key();
  restart();
}

// The pending callbacks capture this, so they test the token before touching the object. Clearing
// it here is what stops them once the run is gone.
FolderSearchRun::~FolderSearchRun() {
  if (live_) *live_ = false;
}

// One string for everything that affects the answer. Query "ab" with no options at revision 3
// gives "ab", a \x01 byte, "falsefalsefalse", another \x01 and "3".
std::string FolderSearchRun::key() const {
  const auto& o = model_.options.peek();
  const auto word = [](bool b) { return b ? "true" : "false"; };
  return model_.query.peek() + '\x01' + word(o.case_sensitive) + word(o.whole_word) +
         word(o.regex) + '\x01' + std::to_string(revision_.peek());
}

void FolderSearchRun::changed() {
  auto next = key();
  if (next == key_) return;
  key_ = std::move(next);
  restart();
}

void FolderSearchRun::restart() {
  // A superseded run may already be waiting on the core: its token tells its answer to
  // stay out of the model. The core search itself is left to finish.
  if (live_) *live_ = false;
  live_ = std::make_shared<bool>(true);
  wait_ = main_.schedule_after(kDebounce, [this, token = live_] {
    // Tested here and again when the answer comes, since the run can be replaced during the wait
    // or during the search.
    if (!*token) return;
    search_(model_.query.peek(), model_.options.peek(),
            [this, token](core_api::CoreResult<core_api::SearchResults> answer) {
              if (!*token) return;
              // Each outcome clears the other's field, so old results don't stay beside a new
              // error, nor an old error beside new results.
              if (answer) {
                model_.results.set(std::move(*answer));
                model_.error.set(std::nullopt);
              } else {
                model_.results.set(std::nullopt);
                model_.error.set(answer.error().message);
              }
            });
  });
}

FolderSearchRun::Search FolderSearchRun::through(
    const std::shared_ptr<docfiles::SharedWorkspace>& shared) {
  // Held weakly so that the search function doesn't keep the workspace alive.
  return [weak = std::weak_ptr<docfiles::SharedWorkspace>(shared)](
             const std::string& query, const page_bridge::FindOptions& o,
             std::function<void(core_api::CoreResult<core_api::SearchResults>)> done) {
    if (auto s = weak.lock())
      s->search(query, o.case_sensitive, o.whole_word, o.regex, std::move(done));
  };
}

namespace search_highlight {

namespace {

// Byte offset of each scalar value, and the end; a byte that starts no valid sequence is a
// scalar of its own, so broken text still maps.
std::vector<std::size_t> scalar_offsets(std::string_view s) {
  std::vector<std::size_t> out;
  std::size_t i = 0;
  while (i < s.size()) {
    out.push_back(i);
    const auto b = static_cast<unsigned char>(s[i]);
    // The lead byte gives the length: 0xC3 shifted right by 5 is 6, so two bytes. A stray
    // continuation byte falls through to 1.
    std::size_t len = b < 0x80           ? 1
                      : (b >> 5) == 0x6  ? 2
                      : (b >> 4) == 0xE  ? 3
                      : (b >> 3) == 0x1E ? 4
                                         : 1;
    // A sequence cut off by the end of the text counts as a single byte, which also keeps the loop
    // below within the string.
    if (i + len > s.size()) len = 1;
    for (std::size_t k = 1; k < len; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) {
        len = 1;
        break;
      }
    }
    i += len;
  }
  out.push_back(s.size());
  return out;
}

}  // namespace

// Converts hit ranges, counted in scalar values, to byte spans that lie on character boundaries.
// For "e", a combining accent and "x", the scalar offsets are 0, 1, 3, 4. With character
// boundaries 0, 3, 4, range 2 to 3 has one character before it and one inside, giving bytes 3 to
// 4.
std::vector<std::pair<std::size_t, std::size_t>> spans(const core_api::SearchHit& hit) {
  std::vector<std::pair<std::size_t, std::size_t>> out;
  if (hit.ranges.empty()) return out;
  const std::string_view text = hit.excerpt;
  const auto scalars = scalar_offsets(text);
  const std::size_t n = scalars.size() - 1;
  const auto clusters = section_path::character_boundaries(text);
  const std::size_t characters = clusters.size() - 1;
  for (const auto& r : hit.ranges) {
    const std::size_t lo = r.start;
    // The end is held to the text, and the next line drops ranges that are empty or start past it,
    // so lo and hi are valid indexes into scalars.
    const std::size_t hi = std::min<std::size_t>(r.end, n);
    if (hi <= lo) continue;
    const std::size_t p = section_path::character_count(text.substr(0, scalars[lo]));
    const std::size_t m =
        section_path::character_count(text.substr(scalars[lo], scalars[hi] - scalars[lo]));
    // Counting the pieces separately can give more characters than the whole text when a range
    // cuts through one. This check keeps both indexes inside clusters.
    if (p > characters || p + m > characters) continue;
    out.emplace_back(clusters[p], clusters[p + m]);
  }
  return out;
}

}  // namespace search_highlight

}  // namespace quarnel::app::model
