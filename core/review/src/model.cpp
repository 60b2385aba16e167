/*
 * Supplies the fixed names of the note enums, the clock reading, small operations on notes and
 * reviews, and the error values of the review code. Enum names come from tables indexed by the
 * enum's number, and actions are also looked up in the other direction. Each error factory sets
 * the kind together with whatever detail that kind carries. message() and classify() later switch
 * on the kind, so a new kind needs a factory and a case in both.
 */
#include <algorithm>
#include <array>
#include <ctime>

#include "quarnel/review/model.hpp"
#include "quarnel/util/text.hpp"
#include "text.hpp"

namespace quarnel::review {
namespace {

// These tables are indexed by enumerator value, so their order must match the enum declarations;
// reordering one side alone would silently rename values.
constexpr std::array<std::string_view, 2> kKindNames{"text", "block"};
constexpr std::array<std::string_view, 8> kActionNames{
    "fix", "simplify", "expand", "verify", "question", "restructure", "keep", "note"};
constexpr std::array<std::string_view, 3> kStatusNames{"open", "addressed", "accepted"};
constexpr std::array<std::string_view, 2> kAuthorNames{"reader", "agent"};

}  // namespace

// Whole seconds since the epoch, or 0 when the clock fails or reads before 1970. Merging treats a
// created_at of 0 as not set.
Seconds now_seconds() {
  timespec ts{};
  if (clock_gettime(CLOCK_REALTIME, &ts) != 0 || ts.tv_sec < 0) return 0;
  return static_cast<Seconds>(ts.tv_sec);
}

std::string_view name(AnnotationKind kind) { return kKindNames[static_cast<std::size_t>(kind)]; }
std::string_view name(Action action) { return kActionNames[static_cast<std::size_t>(action)]; }
std::string_view name(Status status) { return kStatusNames[static_cast<std::size_t>(status)]; }
std::string_view name(Author author) { return kAuthorNames[static_cast<std::size_t>(author)]; }

// Exact, case-sensitive match; an unknown name gives nullopt, leaving the caller to decide what to
// do with it.
std::optional<Action> action_from_name(std::string_view text) {
  for (std::size_t i = 0; i < kActionNames.size(); ++i)
    if (kActionNames[i] == text) return static_cast<Action>(i);
  return std::nullopt;
}

// Stores the line range as it is at the time of the call, so set start_line and end_line first;
// later changes to them do not reach read_at.
void Annotation::set_read_at(std::string ref, std::string commit) {
  read_at = ReadAt{std::move(ref), std::move(commit), start_line, end_line};
}

// Works on a copy and drops extra members whose key is also a regular field, in the note and in
// its messages, so that writing fields and extras together cannot give one key twice. A new
// field's key has to be added to the matching list.
Annotation Annotation::without_known_extras() const {
  static constexpr std::array<std::string_view, 18> kNoteKeys{
      "id",           "read_at",    "kind",           "action",
      "note",         "quote",      "context_before", "context_after",
      "heading_path", "start_line", "end_line",       "block_hash",
      "status",       "created_at", "thread",         "uid",
      "updated_at",   "aka"};
  static constexpr std::array<std::string_view, 3> kMessageKeys{"author", "text", "at"};
  Annotation copy = *this;
  for (const auto key : kNoteKeys) {
    if (auto it = copy.extra.find(key); it != copy.extra.end()) copy.extra.erase(it);
  }
  for (auto& m : copy.thread)
    for (const auto key : kMessageKeys)
      if (auto it = m.extra.find(key); it != m.extra.end()) m.extra.erase(it);
  return copy;
}

// Tombstones count as content: a review whose notes are all deleted is not empty while it still
// records the deletions. Document, extra and instruction_at are not looked at.
bool Review::is_empty() const { return notes.empty() && removed.empty() && instruction.empty(); }

ReviewError ReviewError::of_io(util::IoError e) {
  ReviewError r;
  r.kind = Kind::Io;
  r.io = std::move(e);
  return r;
}

ReviewError ReviewError::format_error(std::string text) {
  ReviewError r;
  r.kind = Kind::Format;
  r.text = std::move(text);
  return r;
}

ReviewError ReviewError::newer(std::uint32_t format) {
  ReviewError r;
  r.kind = Kind::Newer;
  r.format = format;
  return r;
}

// `text` holds the id here, the uid in no_uid and the reason in format_error; the kind tells
// message() how to read it.
ReviewError ReviewError::no_id(std::string id) {
  ReviewError r;
  r.kind = Kind::NoId;
  r.text = std::move(id);
  return r;
}

ReviewError ReviewError::no_uid(std::string uid) {
  ReviewError r;
  r.kind = Kind::NoUid;
  r.text = std::move(uid);
  return r;
}

ReviewError ReviewError::keep(std::string id) {
  ReviewError r;
  r.kind = Kind::Keep;
  r.text = std::move(id);
  return r;
}

ReviewError ReviewError::summary_required() {
  ReviewError r;
  r.kind = Kind::SummaryRequired;
  return r;
}

ReviewError ReviewError::busy() {
  ReviewError r;
  r.kind = Kind::Busy;
  return r;
}

std::string ReviewError::message() const {
  switch (kind) {
    case Kind::Io:
      return "review notes I/O: " + io.message;
    case Kind::Format:
      return "review notes format: " + text;
    case Kind::Newer:
      return "these review notes were saved by a newer version of Quarnel Studio (format " +
             std::to_string(format) + "); update Quarnel Studio to read them";
    case Kind::NoId:
      return "no annotation with id " + text;
    case Kind::NoUid:
      return "no annotation with uid " + util::text::quoted(text) +
             " (it may have been deleted; call get_annotations again)";
    case Kind::Keep:
      return text + " is a Keep note: it protects a passage and is never resolved";
    case Kind::SummaryRequired:
      return "summary is required: one line on what changed";
    case Kind::Busy:
      return "the review notes kept changing while saving; try again";
  }
  // Reached only if kind holds no listed enumerator. Without a default case, compilers can warn
  // when a new kind is not handled above.
  return {};
}

util::failure::Failure classify(const ReviewError& e) {
  using K = ReviewError::Kind;
  switch (e.kind) {
    case K::Io:
      return util::failure::of_io(e.io);
    case K::Format:
      return util::failure::Failure::Format;
    case K::Newer:
      return util::failure::Failure::NeedsUpdate;
    case K::Busy:
      return util::failure::Failure::SyncBusy;
    // These four concern the request itself, not storage or format, and share one class.
    case K::NoId:
    case K::NoUid:
    case K::Keep:
    case K::SummaryRequired:
      return util::failure::Failure::Review;
  }
  return util::failure::Failure::Review;
}

}  // namespace quarnel::review
