#pragma once
// The engine's only door to the outside: the library, the main file, sources and files,
// and today's date all come from the host's world. Memoised code reads it through a
// tracked handle, so every answer it got is recorded with its hash and asked again to
// check a cached result.

#include <atomic>
#include <cstdint>
#include <optional>

#include "morvane/library/diag.hpp"
#include "morvane/library/foundations/value.hpp"
#include "morvane/library/text/book.hpp"
#include "morvane/library/text/font.hpp"
#include "morvane/memo/tracked.hpp"
#include "morvane/syntax/source.hpp"

namespace morvane::library {

class Library;

class World {
 public:
  virtual ~World() = default;

  // The same library for the whole compilation. A world that gives none offers the
  // library built without inputs.
  virtual const Library& library() const;
  // The file the compilation starts with.
  virtual syntax::FileId main() const { return syntax::FileId::from_raw(0); }
  // A world that reads nothing refuses every file.
  virtual FileResult<syntax::Source> source(syntax::FileId) const {
    return std::unexpected(FileError{FileError::AccessDenied{}});
  }
  virtual FileResult<Bytes> file(syntax::FileId) const {
    return std::unexpected(FileError{FileError::AccessDenied{}});
  }
  // The faces the compilation may use; book index i is font i. A world without fonts
  // has an empty book.
  virtual const text::FontBook& book() const;
  virtual std::optional<text::Font> font(std::size_t) const { return std::nullopt; }
  // Today's date, with the offset of `datetime.today` from UTC in whole seconds passed on
  // (none: the host's local offset); none when the host has no date.
  virtual std::optional<Datetime> today(std::optional<std::int64_t>) const { return std::nullopt; }

  // The byte range of a syntax span in its file's source; none for a detached span or a
  // file that cannot be read. Read through `source` unless the world knows better.
  // Set by the host, from any thread, to stop a compilation: evaluation and layout look
  // at it at every loop iteration, call and layout attempt. Null: never cancelled.
  virtual const std::atomic<bool>* cancellation() const { return nullptr; }
  virtual std::optional<ByteRange> range(Span span) const;
};

// What a tracked question gets, with the hash it is recorded with.
struct SourceAnswer {
  FileResult<syntax::Source> result;
  void hash(utils::StableHasher& h) const;
};
struct FileAnswer {
  FileResult<Bytes> result;
  void hash(utils::StableHasher& h) const;
};
struct FontAnswer {
  std::optional<text::Font> result;
  void hash(utils::StableHasher& h) const;
};
struct TodayAnswer {
  std::optional<Datetime> result;
  void hash(utils::StableHasher& h) const;
};

// The tracked questions, as memoised code asks them.
const Library& world_library(const memo::Tracked<World>& world);
syntax::FileId world_main(const memo::Tracked<World>& world);
FileResult<syntax::Source> world_source(const memo::Tracked<World>& world, syntax::FileId id);
FileResult<Bytes> world_file(const memo::Tracked<World>& world, syntax::FileId id);
const text::FontBook& world_book(const memo::Tracked<World>& world);
std::optional<text::Font> world_font(const memo::Tracked<World>& world, std::size_t index);
std::optional<Datetime> world_today(const memo::Tracked<World>& world,
                                    std::optional<std::int64_t> offset);

}  // namespace morvane::library

namespace morvane::memo {

template <>
struct Surface<library::World> {
  enum Kind : std::uint32_t {
    kLibrary = 0,
    kBook = 1,
    kMain = 2,
    kSource = 3,
    kFile = 4,
    kFont = 5,
    kToday = 6,
    kRange = 7
  };
  struct Call {
    Kind kind = kRange;
    library::Span span;
    std::uint16_t file = 0;  // a file id, or a font's index in the book
    std::optional<std::int64_t> offset = std::nullopt;
    void hash(utils::StableHasher& h) const;
  };
  static utils::Hash128 replay(const library::World& w, const Call& c);
};

}  // namespace morvane::memo
