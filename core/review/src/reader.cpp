// Reads sidecar text into a review.
#include <array>
#include <set>

#include "json_record.hpp"
#include "quarnel/review/sidecar.hpp"
#include "quarnel/util/text.hpp"
#include "text.hpp"

namespace quarnel::review {
namespace {

constexpr std::size_t kAkaPerRecord = 64;
constexpr std::size_t kAkaPerFile = 20'000;

// Names that the note record already has a place for. note() drops any of them that turn up among
// a note's extras. The sizes of these arrays are written out, so a size larger than the list
// leaves empty names at its end.
constexpr std::array<std::string_view, 18> kNoteMembers{
    "id",           "read_at",    "kind",           "action",
    "note",         "quote",      "context_before", "context_after",
    "heading_path", "start_line", "end_line",       "block_hash",
    "status",       "created_at", "thread",         "uid",
    "updated_at",   "aka"};
constexpr std::array<std::string_view, 3> kMessageMembers{"author", "text", "at"};
constexpr std::array<std::string_view, 4> kTombstoneMembers{"uid", "id", "at", "aka"};

constexpr std::string_view kNotePrefix = "<!-- qnview ";
constexpr std::string_view kTombstonePrefix = "<!-- qnview-removed ";
constexpr std::string_view kSuffix = " -->";

// True when the note's extras, or those of any message in its thread, reuse a reserved member
// name. It lets note() pay for without_known_extras() only when there is something to strip.
bool repeats_known(const Annotation& n) {
  if (sidecar::has_known(n.extra, kNoteMembers)) return true;
  for (const auto& m : n.thread)
    if (sidecar::has_known(m.extra, kMessageMembers)) return true;
  return false;
}

// Must run before JSON parsing. The escaped spelling keeps a `-->` inside the JSON from closing
// the HTML comment that carries the record.
std::string unescape(std::string_view json) {
  return detail::replace_all(json, "--\\u003e", "-->");
}

class Reader {
 public:
  std::expected<Review, ReviewError> run(std::string_view text) {
    std::vector<std::string_view> lines;
    // Guesses about 40 bytes a line to save reallocations; a wrong guess costs only time or
    // memory. The views point into `text`, which must stay alive for the whole run.
    lines.reserve(text.size() / 40 + 4);
    detail::for_each_line(text, [&](std::string_view l) { lines.push_back(l); });

    if (lines.empty() || util::text::trim(lines[0], util::text::Space::White) != "---")
      return fail("missing front matter");
    // Shared by both loops: the body scan resumes where the front matter stopped. Without a
    // closing `---`, the first loop uses up the lines and no records are read.
    std::size_t i = 1;
    std::string current;  // the extra key whose continuation lines are being gathered
    for (; i < lines.size(); ++i) {
      // YAML ends a line at a CR too, so the CRs a line ends with (the last line's, before the
      // end of the text, or a second one before an LF) are line breaks, not part of the entry:
      // kept, they make an entry the writer cannot write back, and its key is lost on saving.
      std::string_view line = lines[i];
      while (line.ends_with('\r')) line.remove_suffix(1);
      if (util::text::trim_end(line, util::text::Space::White) == "---") {
        ++i;
        break;
      }
      if (sidecar::is_continuation(line)) {
        // A continuation is dropped when no extra key is open, for instance below `document` or a
        // comment line.
        if (!current.empty()) {
          auto& entry = review_.extra[current];
          entry += '\n';
          entry.append(line);
        }
        continue;
      }
      current.clear();
      if (line.starts_with('#')) continue;
      const auto split = sidecar::split_front_matter_line(line);
      if (!split) continue;
      const auto [key, rest] = *split;
      const std::string_view value = util::text::trim(rest, util::text::Space::White);
      if (key == "document") {
        review_.document = sidecar::scalar(value);
      } else if (key == "instruction") {
        review_.instruction = sidecar::scalar(value);
      } else if (key == "qnview_review") {
        const auto v = detail::parse_u32(value);
        if (!v) return fail("bad version " + std::string(value));
        review_.version = *v;
      } else if (key == "instruction_at") {
        review_.instruction_at = detail::parse_u64(value).value_or(0);
      } else if (!key.empty()) {
        current = std::string(key);
        // The whole line is stored, key included, and continuation lines are added to it. A
        // repeated key replaces the earlier entry.
        review_.extra[current] = std::string(line);
      }
    }
    // Zero is tested first, because the check after it would report any value other than 1 as a
    // newer format.
    if (review_.version == 0) return fail("not a Quarnel Studio review file");
    if (review_.version != 1) return std::unexpected(ReviewError::newer(review_.version));

    for (; i < lines.size(); ++i) {
      const std::string_view line = util::text::trim(lines[i], util::text::Space::White);
      // The length check must come before substr. The prefix ends and the suffix starts with a
      // space, so `<!-- qnview -->` satisfies both tests with 15 characters by sharing one, and 15
      // - 16 would wrap around. The same holds here for 20 + 4.
      if (line.size() >= 24 && line.starts_with(kTombstonePrefix) && line.ends_with(kSuffix)) {
        if (auto r = tombstone(line.substr(20, line.size() - 24)); !r)
          return std::unexpected(r.error());
      } else if (line.size() >= 16 && line.starts_with(kNotePrefix) && line.ends_with(kSuffix)) {
        if (auto r = note(line.substr(12, line.size() - 16)); !r) return std::unexpected(r.error());
      }
    }

    std::set<std::string, std::less<>> seen;
    for (const auto& n : review_.notes) {
      std::string id = identity(n);
      if (seen.contains(id)) return fail("two notes share the identity " + util::text::quoted(id));
      seen.insert(std::move(id));
    }
    // The explicit move is needed because a member is not moved implicitly on return. It leaves
    // this Reader spent, so each one serves a single run.
    return std::move(review_);
  }

 private:
  static std::unexpected<ReviewError> fail(std::string text) {
    return std::unexpected(ReviewError::format_error(std::move(text)));
  }

  // Notes and deletion records share this total. Exactly 20,000 names pass; the next one fails the
  // whole read.
  std::expected<void, ReviewError> count_aka(std::size_t n) {
    aka_total_ += n;
    if (aka_total_ > kAkaPerFile)
      return fail("more than " + std::to_string(kAkaPerFile) + " aka names in the file");
    return {};
  }

  std::expected<void, ReviewError> note(std::string_view json_text) {
    auto value = detail::parse_json(unescape(json_text));
    if (!value) return std::unexpected(std::move(value.error()));
    if (value->is_object()) {
      // Removes a marker that came with the file, so one that is present afterwards was set below
      // and holds the action name this reader did not recognise.
      value->erase("qnstudio_unknown_action");
      if (auto it = value->find("action"); it != value->end() && it->is_string()) {
        // Copied out first, because the member is overwritten with "note" before the given name is
        // stored under the marker.
        std::string given = it->get<std::string>();
        if (!action_from_name(given)) {
          *it = "note";
          (*value)["qnstudio_unknown_action"] = std::move(given);
        }
      }
    }
    auto decoded = detail::decode_note(*value);
    if (!decoded) return std::unexpected(std::move(decoded.error()));
    Annotation n = std::move(*decoded);
    if (repeats_known(n)) n = n.without_known_extras();
    if (n.aka.size() > kAkaPerRecord)
      return fail("note " + n.id + " has " + std::to_string(n.aka.size()) + " aka names (at most " +
                  std::to_string(kAkaPerRecord) + ")");
    // Runs after the per-record limit, so an oversized record is reported by its own id rather
    // than as a file total.
    if (auto r = count_aka(n.aka.size()); !r) return r;
    review_.notes.push_back(std::move(n));
    return {};
  }

  std::expected<void, ReviewError> tombstone(std::string_view json_text) {
    auto decoded = detail::decode_tombstone(unescape(json_text));
    if (!decoded) return std::unexpected(std::move(decoded.error()));
    Removed t = std::move(*decoded);
    // Same treatment as for notes: extras that repeat a reserved name are removed before the
    // record is kept.
    if (sidecar::has_known(t.extra, kTombstoneMembers))
      t.extra = sidecar::without_known(t.extra, kTombstoneMembers);
    if (t.aka.size() > kAkaPerRecord)
      return fail("deletion record " + t.id + " has " + std::to_string(t.aka.size()) +
                  " aka names (at most " + std::to_string(kAkaPerRecord) + ")");
    if (auto r = count_aka(t.aka.size()); !r) return r;
    review_.removed.push_back(std::move(t));
    return {};
  }

  Review review_;
  std::size_t aka_total_ = 0;
};

}  // namespace

std::expected<Review, ReviewError> Review::parse(std::string_view text) {
  return Reader{}.run(text);
}

}  // namespace quarnel::review
