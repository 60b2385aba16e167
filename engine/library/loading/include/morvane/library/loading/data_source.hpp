#pragma once
// Data sources: a file of the project or package named by a path, or the data itself as
// bytes. Loading resolves the path against the file of the argument, reads it through
// the world (recorded for memoisation) and remembers where the data came from, so that
// decoders can place their errors inside it.

#include <optional>
#include <variant>
#include <vector>

#include "morvane/library/foundations/array.hpp"
#include "morvane/library/foundations/auto.hpp"
#include "morvane/library/foundations/path.hpp"
#include "morvane/library/world.hpp"
#include "morvane/memo/tracked.hpp"

namespace morvane::library {

struct DataSource {
  std::variant<PathOrStr, Bytes> v;

  DataSource() = default;                       // the empty path string
  DataSource(PathOrStr p) : v(std::move(p)) {}  // NOLINT
  DataSource(Bytes b) : v(std::move(b)) {}      // NOLINT

  void hash(DynHasher& h) const;
  friend bool operator==(const DataSource& a, const DataSource& b);
};

template <>
struct Cast<DataSource> {
  // As the user gave it: the string unresolved, the path value, the same bytes.
  static Value into(const DataSource& s);
  static bool castable(const Value& v);
  static HintedStrResult<DataSource> from(const Value& v);
  static CastInfo info();
};

// Where loaded data came from: the file read, or bytes given directly (no file).
struct LoadSource {
  std::optional<syntax::FileId> file;
  friend bool operator==(LoadSource, LoadSource) = default;
};

struct Loaded {
  syntax::Spanned<LoadSource> source;  // with the span of the argument that named it
  Bytes data;                          // shared, never copied

  // Where it came from (the place of the argument too) and what it holds.
  friend bool operator==(const Loaded& a, const Loaded& b) {
    return a.source.v == b.source.v && a.source.span == b.source.span &&
           (a.data.p == b.data.p || a.data.view() == b.data.view());
  }
  void hash(utils::StableHasher& h) const;
};

// Bytes never touch the world; a path is resolved against the file of `span`.
SourceResult<Loaded> load(const memo::Tracked<World>& world, const DataSource& source, Span span);
// In order, each with the span of the whole argument; the first failure is the only one
// returned, and the sources after it are not read.
SourceResult<std::vector<Loaded>> load(const memo::Tracked<World>& world,
                                       const OneOrMultiple<DataSource>& sources, Span span);

}  // namespace morvane::library
