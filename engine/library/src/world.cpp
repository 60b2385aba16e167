#include "morvane/library/world.hpp"

#include <array>

#include "morvane/library/library.hpp"

namespace morvane::library {

namespace {

void hash_datetime(utils::StableHasher& h, const Datetime& d) {
  utils::hash_value(h, d.year);
  for (const auto& part : {d.month, d.day, d.hour, d.minute, d.second}) utils::hash_value(h, part);
  h.write_u32(d.nanosecond);
}

}  // namespace

const Library& World::library() const {
  static const Library plain = LibraryBuilder().build();
  return plain;
}

const text::FontBook& World::book() const {
  static const text::FontBook empty;
  return empty;
}

std::optional<ByteRange> World::range(Span span) const {
  const auto id = span.id();
  if (!id) return std::nullopt;
  if (span.is_range()) {
    const std::uint64_t low = span.number();
    return ByteRange{(low >> 23) & Span::kRangeMax, low & Span::kRangeMax};
  }
  auto src = source(*id);
  if (!src) return std::nullopt;
  const auto r = src->span_range(span);
  if (!r) return std::nullopt;
  return ByteRange{r->start, r->end};
}

void SourceAnswer::hash(utils::StableHasher& h) const {
  h.write_u8(result ? 1 : 0);
  if (result) {
    h.write_u128(result->hash128());
  } else {
    result.error().hash(h);
  }
}

void FileAnswer::hash(utils::StableHasher& h) const {
  h.write_u8(result ? 1 : 0);
  if (result) {
    h.write_u128(result->content_hash());
  } else {
    result.error().hash(h);
  }
}

void FontAnswer::hash(utils::StableHasher& h) const {
  h.write_u8(result ? 1 : 0);
  if (result) result->hash(h);
}

void TodayAnswer::hash(utils::StableHasher& h) const {
  h.write_u8(result ? 1 : 0);
  if (result) hash_datetime(h, *result);
}

namespace {
using S = memo::Surface<World>;

// The record of the question for face `i` answered with `font`. Asked again and again
// for the few faces a document uses, and asked once more for each of them whenever a
// cached result that read them is checked: the hashes of the question and of its answer
// are kept by the thread for the last few faces. An answer that differs from the kept
// font, which another world may give, is hashed anew; equal fonts hash alike. The
// reference holds until the thread's next call.
const memo::ReadRecord<World>& font_record(std::uint16_t i, const std::optional<text::Font>& font) {
  struct Known {
    bool set = false;
    std::uint16_t index = 0;
    std::optional<text::Font> font;
    memo::ReadRecord<World> record;
  };
  constexpr std::size_t kKnown = 8;
  thread_local std::array<Known, kKnown> known{};
  thread_local std::size_t next = 0;
  for (const Known& k : known)
    if (k.set && k.index == i && k.font == font) return k.record;
  const S::Call call{S::kFont, Span::detached(), i};
  Known& slot = known[next];
  next = (next + 1) % kKnown;
  slot = Known{true, i, font,
               memo::ReadRecord<World>{call, memo::call_hash<World>(call),
                                       memo::answer_hash(FontAnswer{font})}};
  return slot.record;
}

}  // namespace

const Library& world_library(const memo::Tracked<World>& world) {
  return world.ask(S::Call{S::kLibrary, Span::detached()},
                   [](const World& w) -> const Library& { return w.library(); });
}

syntax::FileId world_main(const memo::Tracked<World>& world) {
  const auto raw = world.ask(S::Call{S::kMain, Span::detached()},
                             [](const World& w) -> std::uint64_t { return w.main().into_raw(); });
  return syntax::FileId::from_raw(static_cast<std::uint16_t>(raw));
}

FileResult<syntax::Source> world_source(const memo::Tracked<World>& world, syntax::FileId id) {
  return world
      .ask(S::Call{S::kSource, Span::detached(), id.into_raw()},
           [id](const World& w) { return SourceAnswer{w.source(id)}; })
      .result;
}

FileResult<Bytes> world_file(const memo::Tracked<World>& world, syntax::FileId id) {
  return world
      .ask(S::Call{S::kFile, Span::detached(), id.into_raw()},
           [id](const World& w) { return FileAnswer{w.file(id)}; })
      .result;
}

const text::FontBook& world_book(const memo::Tracked<World>& world) {
  // Asked for every run of text a paragraph shapes, always the same question: it is
  // hashed once and recorded with its hash, as asking would record it.
  const text::FontBook& book = world.untracked().book();
  if (memo::ReadRecorder<World>* recorder = world.recorder()) {
    static const S::Call call{S::kBook, Span::detached()};
    static const utils::Hash128 call_hash = memo::call_hash<World>(call);
    const memo::ReadRecord<World> record{call, call_hash, memo::answer_hash(book)};
    recorder->record_all(std::span<const memo::ReadRecord<World>>(&record, 1));
  }
  return book;
}

std::optional<text::Font> world_font(const memo::Tracked<World>& world, std::size_t index) {
  // Indices past a book's 65536 faces name no font; the question records the index.
  if (index > 0xFFFF) return std::nullopt;
  const auto i = static_cast<std::uint16_t>(index);
  memo::ReadRecorder<World>* recorder = world.recorder();
  std::optional<text::Font> font = world.untracked().font(i);
  if (recorder != nullptr)
    recorder->record_all(std::span<const memo::ReadRecord<World>>(&font_record(i, font), 1));
  return font;
}

std::optional<Datetime> world_today(const memo::Tracked<World>& world,
                                    std::optional<std::int64_t> offset) {
  return world
      .ask(S::Call{S::kToday, Span::detached(), 0, offset},
           [offset](const World& w) { return TodayAnswer{w.today(offset)}; })
      .result;
}

}  // namespace morvane::library

namespace morvane::memo {

void Surface<library::World>::Call::hash(utils::StableHasher& h) const {
  h.write_u32(kind);
  switch (kind) {
    case kRange:
      h.write_u64(span.into_raw());
      break;
    case kSource:
    case kFile:
    case kFont:
      h.write_u16(file);
      break;
    case kToday:
      utils::hash_value(h, offset);
      break;
    case kLibrary:
    case kBook:
    case kMain:
      break;
  }
}

utils::Hash128 Surface<library::World>::replay(const library::World& w, const Call& c) {
  using library::FileId;
  switch (c.kind) {
    case kLibrary:
      return answer_hash(w.library());
    case kBook:
      return answer_hash(w.book());
    case kMain:
      return answer_hash(std::uint64_t{w.main().into_raw()});
    case kFont:
      return library::font_record(c.file, w.font(c.file)).answer;
    case kSource:
      return answer_hash(library::SourceAnswer{w.source(FileId::from_raw(c.file))});
    case kFile:
      return answer_hash(library::FileAnswer{w.file(FileId::from_raw(c.file))});
    case kToday:
      return answer_hash(library::TodayAnswer{w.today(c.offset)});
    case kRange:
      break;
  }
  return answer_hash(w.range(c.span));
}

}  // namespace morvane::memo
