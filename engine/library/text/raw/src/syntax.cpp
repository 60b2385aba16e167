// User syntaxes of raw text: compiling a file once per content, folding, finding one.

#include "morvane/library/text/raw/syntax.hpp"

#include <map>
#include <mutex>

#include "morvane/library/foundations/repr.hpp"
#include "morvane/library/foundations/ty.hpp"
#include "morvane/library/loading/load_error.hpp"
#include "morvane/utils/utf8.hpp"

namespace morvane::library {

namespace {

using Compiled = std::expected<std::shared_ptr<const highlight::Syntax>, LoadError>;

// Returns the byte length of the longest valid UTF-8 start of the text, stepping one decoded
// scalar at a time. For the bytes "ab\xFFc" it stops at the third byte and returns 2; a fully
// valid or empty text returns its own size, which is how decode tells the two cases apart.
std::size_t valid_prefix(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const utils::Decoded d = utils::decode_utf8(text, pos);
    if (!d.valid) break;
    pos += d.length;
  }
  return pos;
}

// Compiling is keyed by the bytes alone: the same file under two paths, or as bytes, is
// compiled once per process. Errors are bound to the file at hand after the cache.
Compiled decode(const Bytes& bytes) {
  // Both statics are shared by every call, so each access to the map must hold the lock. Nothing
  // here erases entries: the map grows by one for each distinct content, failures included.
  static std::mutex lock;
  static std::map<utils::Hash128, Compiled> cache;
  const utils::Hash128 key = bytes.content_hash();
  {
    // The guard ends with this block, so a slow compile doesn't hold up threads that need other
    // syntaxes.
    const std::lock_guard guard(lock);
    if (auto it = cache.find(key); it != cache.end()) return it->second;
  }
  Compiled out;
  const std::string_view text = bytes.view();
  if (const std::size_t valid = valid_prefix(text); valid < text.size()) {
    const std::size_t bad = utils::decode_utf8(text, valid).length;
    // The length is passed on only if the bad sequence ends inside the text. With 10 bytes and
    // valid at 9, a length of 1 is kept, while 2 would give nullopt.
    out = std::unexpected(utf8_load_error(
        valid, valid + bad <= text.size() ? std::optional<std::size_t>(bad) : std::nullopt));
  } else if (auto syntax = highlight::compile_syntax(text)) {
    out = *syntax;
  } else {
    LoadError e{ReportTextPos{},
                SharedString("failed to parse syntax (" + syntax.error().message + ")")};
    if (const auto at = syntax.error().offset) {
      // Clamped before the cast, since an offset above UINT32_MAX would otherwise wrap to a small,
      // misleading one.
      const auto offset = static_cast<std::uint32_t>(std::min<std::size_t>(*at, UINT32_MAX));
      e.position = ReportTextPos{ReportTextPos::RangeAndLineCol{
          ByteSpan{offset, offset}, LineCol{static_cast<std::uint32_t>(syntax.error().line - 1),
                                            static_cast<std::uint32_t>(syntax.error().column)}}};
    }
    out = std::unexpected(std::move(e));
  }
  const std::lock_guard guard(lock);
  // Two threads may both miss and compile the same bytes. emplace keeps the entry that got in
  // first and drops the later one, so both callers return the same stored result.
  return cache.emplace(key, std::move(out)).first->second;
}

// Folds only A to Z, so "TXT" equals "txt" but bytes past ASCII must match exactly. The size check
// comes first because the loop indexes both views by the length of a.
bool ascii_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

// All or nothing: the first source that fails to load or compile ends the call with its error, and
// syntaxes already gathered are dropped.
SourceResult<RawSyntaxes> load_raw_syntaxes(const memo::Tracked<World>& world,
                                            const OneOrMultiple<DataSource>& sources, Span span) {
  auto loaded = load(world, sources, span);
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  RawSyntaxes out{sources, {}};
  for (const Loaded& l : *loaded) {
    const Compiled syntax = decode(l.data);
    if (!syntax) return std::unexpected(report_load_error(l, syntax.error()));
    out.derived.push_back(RawSyntax{*syntax, l.data.content_hash()});
  }
  return out;
}

// Outer entries come first in both lists: outer [a] with inner [b, c] gives [a, b, c]. The order
// matters because find_syntax takes the first match, so on a shared tag the outer syntax wins.
RawSyntaxes fold(const RawSyntaxes& inner, const RawSyntaxes& outer) {
  RawSyntaxes out = outer;
  out.source.items.insert(out.source.items.end(), inner.source.items.begin(),
                          inner.source.items.end());
  out.derived.insert(out.derived.end(), inner.derived.begin(), inner.derived.end());
  return out;
}

std::string RawSyntaxesCarrier::repr() const {
  return library::repr(Cast<OneOrMultiple<DataSource>>::into(syntaxes.source));
}

// The content hashes go in beside the sources, so different bytes behind an equal source still
// change the result.
void RawSyntaxesCarrier::hash(DynHasher& h) const {
  for (const DataSource& s : syntaxes.source.items) s.hash(h);
  for (const RawSyntax& s : syntaxes.derived) h.write_u128(s.hash);
}

const TypeRecord& RawSyntaxesCarrier::type_record() {
  static const TypeRecord record{"raw syntaxes",
                                 "raw syntaxes",
                                 "Raw Syntaxes",
                                 "Syntax definitions loaded for raw text.",
                                 "engine/library/text/raw/src/syntax.cpp",
                                 "RawSyntaxesCarrier",
                                 {},
                                 nullptr,
                                 nullptr,
                                 {},
                                 nullptr,
                                 {},
                                 {}};
  return record;
}

void hash_value(utils::StableHasher& h, const RawSyntaxes& s) {
  // DataSource::hash takes a type-erased hasher, so h is wrapped for those calls.
  ErasedHasher<utils::StableHasher> erased(h);
  for (const DataSource& d : s.source.items) d.hash(erased);
  h.write_u64(s.derived.size());
  for (const RawSyntax& r : s.derived) h.write_u128(r.hash);
}

void debug_value(std::string& out, const RawSyntaxes& s) {
  out += library::repr(Cast<OneOrMultiple<DataSource>>::into(s.source));
}

namespace raw {

// Search order decides ties: user syntaxes in list order, and for each one its extensions before
// its name. A later syntax's extension therefore loses to an earlier syntax's name.
std::shared_ptr<const highlight::Syntax> find_syntax(const std::vector<RawSyntax>& syntaxes,
                                                     std::string_view tag) {
  for (const RawSyntax& s : syntaxes) {
    for (const auto& ext : highlight::syntax_extensions(*s.syntax))
      if (ascii_equal(ext, tag)) return s.syntax;
    if (ascii_equal(highlight::syntax_name(*s.syntax), tag)) return s.syntax;
  }
  // Reached only when no user syntax matched, so a user syntax can replace a built-in one of the
  // same tag.
  return highlight::builtin_syntax(tag);
}

}  // namespace raw

}  // namespace morvane::library
