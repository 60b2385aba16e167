#pragma once
// The review notes of one document: notes, their threads, tombstones, and the one error.

#include <compare>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/review/action.hpp"
#include "quarnel/util/io_error.hpp"

namespace quarnel::review {

// Whole seconds since the Unix epoch; 0 means no time was recorded.
using Seconds = std::uint64_t;

// The system clock in whole seconds; 0 when it reads earlier than the epoch.
Seconds now_seconds();

enum class AnnotationKind : std::uint8_t { Text, Block };
enum class Status : std::uint8_t { Open, Addressed, Accepted };
enum class Author : std::uint8_t { Reader, Agent };

// The written forms ("text", "fix", "open", "reader", ...).
std::string_view name(AnnotationKind kind);
std::string_view name(Action action);
std::string_view name(Status status);
std::string_view name(Author author);

// The action whose written form equals `text` byte for byte.
std::optional<Action> action_from_name(std::string_view text);

// A JSON value held as its compact text, every object's members in ascending byte order
// of their names, so equal values have equal texts.
struct JsonValue {
  std::string text;
  auto operator<=>(const JsonValue&) const = default;
};

// Members of a JSON object this version does not read, kept so they survive a rewrite.
using ExtraMembers = std::map<std::string, JsonValue, std::less<>>;

struct Message {
  Author author = Author::Reader;
  std::string text;
  Seconds at = 0;
  ExtraMembers extra;
  bool operator==(const Message&) const = default;
};

struct ReadAt {
  std::string ref;
  std::string commit;
  std::uint64_t start_line = 0;
  std::uint64_t end_line = 0;
  bool operator==(const ReadAt&) const = default;
};

struct Annotation {
  std::string id;
  AnnotationKind kind = AnnotationKind::Text;
  Action action = Action::Note;
  std::string note;
  std::string quote;
  std::string context_before;
  std::string context_after;
  std::vector<std::string> heading_path;
  std::uint64_t start_line = 0;
  std::uint64_t end_line = 0;
  std::string block_hash;
  Status status = Status::Open;
  Seconds created_at = 0;
  std::vector<Message> thread;
  std::string uid;
  Seconds updated_at = 0;
  std::vector<std::string> aka;
  std::optional<ReadAt> read_at;
  ExtraMembers extra;

  bool operator==(const Annotation&) const = default;

  // Records the version being read, with the note's current lines.
  void set_read_at(std::string ref, std::string commit);
  // A copy whose extra members repeat none of the record's own member names.
  Annotation without_known_extras() const;
};

// The tombstone of a deleted note.
struct Removed {
  std::string uid;
  std::string id;
  std::vector<std::string> aka;
  Seconds at = 0;
  ExtraMembers extra;
  bool operator==(const Removed&) const = default;
};

namespace anchor {

// Where a new note sits in its document.
struct Anchor {
  std::string quote;
  std::string context_before;
  std::string context_after;
  std::vector<std::string> heading_path;
  std::string block_hash;
  std::uint64_t start_line = 0;
  std::uint64_t end_line = 0;
  bool operator==(const Anchor&) const = default;
};

}  // namespace anchor

struct ReviewError {
  enum class Kind { Io, Format, Newer, NoId, NoUid, Keep, SummaryRequired, Busy };

  Kind kind = Kind::Format;
  std::string text;          // Format: the reason; NoId, NoUid, Keep: the id or uid
  util::IoError io;          // Io
  std::uint32_t format = 0;  // Newer

  static ReviewError of_io(util::IoError e);
  static ReviewError format_error(std::string text);
  static ReviewError newer(std::uint32_t format);
  static ReviewError no_id(std::string id);
  static ReviewError no_uid(std::string uid);
  static ReviewError keep(std::string id);
  static ReviewError summary_required();
  static ReviewError busy();

  // The user-facing text ("review notes format: missing front matter", ...).
  std::string message() const;
};

util::failure::Failure classify(const ReviewError& e);

struct Review {
  std::uint32_t version = 0;
  std::string document;
  std::string instruction;
  Seconds instruction_at = 0;
  std::vector<Annotation> notes;
  std::vector<Removed> removed;
  // Front-matter keys this version does not read: the key's line and its continuation lines.
  std::map<std::string, std::string, std::less<>> extra;

  bool operator==(const Review&) const = default;

  // No notes, no tombstones and no instruction: the sidecar is deleted rather than written.
  bool is_empty() const;

  // Reads sidecar text; pure.
  static std::expected<Review, ReviewError> parse(std::string_view text);
  // The complete sidecar text; pure.
  std::string to_markdown() const;

  // Editing. Each check comes before the first change, so a failure changes nothing.
  // The forms taking `now` exist so callers and tests can fix the clock.
  std::string add(AnnotationKind kind, Action action, std::string note, const anchor::Anchor& at);
  std::string add(AnnotationKind kind, Action action, std::string note, const anchor::Anchor& at,
                  Seconds now);
  std::expected<void, ReviewError> accept(std::string_view id);
  std::expected<void, ReviewError> accept(std::string_view id, Seconds now);
  std::expected<void, ReviewError> reopen(std::string_view id, std::string_view message);
  std::expected<void, ReviewError> reopen(std::string_view id, std::string_view message,
                                          Seconds now);
  std::expected<void, ReviewError> resolve(std::string_view id, std::string_view summary);
  std::expected<void, ReviewError> resolve(std::string_view id, std::string_view summary,
                                           Seconds now);
  std::expected<void, ReviewError> remove(std::string_view id);
  std::expected<void, ReviewError> remove(std::string_view id, Seconds now);
  void set_instruction(std::string text);
  void set_instruction(std::string text, Seconds now);
  void prune_removed();
  void prune_removed(Seconds now);
};

// Tombstones older than this are dropped by prune_removed.
inline constexpr Seconds kTombstoneLifetime = 180ull * 86'400ull;

// The note's uid, or its legacy name when it has none.
std::string identity(const Annotation& note);
// "legacy:" + id + ":" + created_at + ":" + FNV-1a-64 of the quote, whatever the uid.
std::string legacy_name(const Annotation& note);
// The legacy name and every aka entry, less empties and the identity, sorted, unique.
std::vector<std::string> other_names(const Annotation& note);
// 16 lowercase hexadecimal digits from a keyed hash of time, a counter and the process id.
std::string new_uid();

// The compact JSON object of a note or a tombstone, members in the record's fixed order.
std::string encode(const Annotation& note);
std::string encode(const Removed& tombstone);
// Reads one note or tombstone from JSON text; a Format error with the text of the failure.
std::expected<Annotation, ReviewError> decode_annotation(std::string_view json);
std::expected<Removed, ReviewError> decode_removed(std::string_view json);

}  // namespace quarnel::review
