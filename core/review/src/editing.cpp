// The operations that change a review in memory.
#include <algorithm>

#include "quarnel/review/model.hpp"
#include "text.hpp"

namespace quarnel::review {
namespace {

// The pointer goes into the vector, so it holds only until a note is added or the vector is
// replaced. With a duplicate id the first note is found.
Annotation* find(std::vector<Annotation>& notes, std::string_view id) {
  const auto it =
      std::find_if(notes.begin(), notes.end(), [&](const Annotation& n) { return n.id == id; });
  return it == notes.end() ? nullptr : &*it;
}

bool id_taken(const Review& r, std::string_view id) {
  return std::any_of(r.notes.begin(), r.notes.end(),
                     [&](const Annotation& n) { return n.id == id; }) ||
         std::any_of(r.removed.begin(), r.removed.end(),
                     [&](const Removed& t) { return t.id == id; });
}

// One more than the largest display number of notes and tombstones; ids of deleted notes
// count, so they are not handed out again while their tombstone lives.
std::string next_display_id(const Review& r) {
  // Ids without a display number are passed over. If the numbers are 3 and 7 among the notes and 9
  // in a tombstone, the next id is a10; with none at all it is a1.
  std::optional<detail::u128> largest;
  auto consider = [&](std::string_view id) {
    if (auto n = detail::display_number(id); n && (!largest || *n > *largest)) largest = n;
  };
  for (const auto& n : r.notes) consider(n.id);
  for (const auto& t : r.removed) consider(t.id);
  detail::u128 next = largest ? *largest + 1 : 1;  // wraps to 0 past the maximum
  // After a wrap the count restarts at 0, so the candidate may already be in use; the loop counts
  // up until neither a note nor a tombstone has it.
  std::string id = "a" + detail::to_decimal(next);
  while (id_taken(r, id)) id = "a" + detail::to_decimal(++next);
  return id;
}

}  // namespace

std::string Review::add(AnnotationKind kind, Action action, std::string note_text,
                        const anchor::Anchor& at) {
  return add(kind, action, std::move(note_text), at, now_seconds());
}

std::string Review::add(AnnotationKind kind, Action action, std::string note_text,
                        const anchor::Anchor& at, Seconds now) {
  Annotation n;
  n.id = next_display_id(*this);
  n.kind = kind;
  n.action = action;
  n.note = std::move(note_text);
  n.quote = at.quote;
  n.context_before = at.context_before;
  n.context_after = at.context_after;
  n.heading_path = at.heading_path;
  n.block_hash = at.block_hash;
  n.start_line = at.start_line;
  n.end_line = at.end_line;
  n.status = Status::Open;
  n.created_at = now;
  n.uid = new_uid();
  n.updated_at = now;
  notes.push_back(std::move(n));
  // n has been moved from by now, so the id is read from the stored note.
  return notes.back().id;
}

std::expected<void, ReviewError> Review::accept(std::string_view id) {
  return accept(id, now_seconds());
}

// A note is accepted whatever its status or action, and its thread is left alone.
std::expected<void, ReviewError> Review::accept(std::string_view id, Seconds now) {
  Annotation* n = find(notes, id);
  if (!n) return std::unexpected(ReviewError::no_id(std::string(id)));
  n->status = Status::Accepted;
  n->updated_at = now;
  return {};
}

std::expected<void, ReviewError> Review::reopen(std::string_view id, std::string_view message) {
  return reopen(id, message, now_seconds());
}

// An empty message reopens the note without adding to the thread; any other is stored as given, in
// the reader's name.
std::expected<void, ReviewError> Review::reopen(std::string_view id, std::string_view message,
                                                Seconds now) {
  Annotation* n = find(notes, id);
  if (!n) return std::unexpected(ReviewError::no_id(std::string(id)));
  n->status = Status::Open;
  n->updated_at = now;
  if (!message.empty()) n->thread.push_back(Message{Author::Reader, std::string(message), now, {}});
  return {};
}

std::expected<void, ReviewError> Review::resolve(std::string_view id, std::string_view summary) {
  return resolve(id, summary, now_seconds());
}

// The checks come before the first change, so a refused call leaves the note as it was. Their
// order picks the error: a blank summary on a Keep note reports the keep error, not the missing
// summary.
std::expected<void, ReviewError> Review::resolve(std::string_view id, std::string_view summary,
                                                 Seconds now) {
  const std::string_view trimmed = util::text::trim(summary, util::text::Space::White);
  Annotation* n = find(notes, id);
  if (!n) return std::unexpected(ReviewError::no_id(std::string(id)));
  if (n->action == Action::Keep) return std::unexpected(ReviewError::keep(std::string(id)));
  if (trimmed.empty()) return std::unexpected(ReviewError::summary_required());
  n->status = Status::Addressed;
  n->updated_at = now;
  n->thread.push_back(Message{Author::Agent, std::string(trimmed), now, {}});
  return {};
}

std::expected<void, ReviewError> Review::remove(std::string_view id) {
  return remove(id, now_seconds());
}

std::expected<void, ReviewError> Review::remove(std::string_view id, Seconds now) {
  // An unknown id is refused before anything moves, so both lists stay as they were.
  if (!find(notes, id)) return std::unexpected(ReviewError::no_id(std::string(id)));
  // Every note that goes leaves its own tombstone: one without would come back at the
  // next merge with any copy that still holds it.
  std::vector<Annotation> kept;
  kept.reserve(notes.size());
  for (auto& n : notes) {
    if (n.id == id)
      removed.push_back(Removed{identity(n), n.id, other_names(n), now, {}});
    else
      kept.push_back(std::move(n));
  }
  notes = std::move(kept);
  return {};
}

void Review::set_instruction(std::string text) { set_instruction(std::move(text), now_seconds()); }

void Review::set_instruction(std::string text, Seconds now) {
  instruction = std::move(text);
  instruction_at = now;
}

void Review::prune_removed() { prune_removed(now_seconds()); }

// A tombstone exactly at the cutoff stays: were the lifetime 100 and now 250, one from 149 would
// go and one from 150 would be kept. A time earlier than the lifetime gives cutoff 0, so the
// subtraction cannot pass below zero.
void Review::prune_removed(Seconds now) {
  const Seconds cutoff = now < kTombstoneLifetime ? 0 : now - kTombstoneLifetime;
  std::erase_if(removed, [cutoff](const Removed& t) { return t.at < cutoff; });
}

}  // namespace quarnel::review
