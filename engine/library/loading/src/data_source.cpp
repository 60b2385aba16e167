/*
 * Turns a value that names a data source, either a path or raw bytes, into loaded data that
 * remembers its origin. The casts move a DataSource in and out of Value, trying the path form
 * first. Then load hands held bytes straight on, or resolves a path and reads it through the
 * tracked world. The resulting Loaded has a file id for a path and none for bytes, which is how
 * the two are told apart later.
 */
#include "morvane/library/loading/data_source.hpp"

#include "morvane/library/foundations/bytes.hpp"

namespace morvane::library {

namespace {

// Only the lower-case schemes are taken for web addresses, byte for byte.
bool looks_like_web_address(std::string_view text) {
  return text.starts_with("http://") || text.starts_with("https://");
}

}  // namespace

// The index goes in first, so that a path and bytes do not feed the hasher the same input when
// their contents happen to hash alike.
void DataSource::hash(DynHasher& h) const {
  h.write_u64(v.index());
  if (const auto* p = std::get_if<PathOrStr>(&v)) {
    p->hash(h);
  } else {
    h.write_u128(std::get<Bytes>(v).content_hash());
  }
}

bool operator==(const DataSource& a, const DataSource& b) {
  if (a.v.index() != b.v.index()) return false;
  if (const auto* p = std::get_if<PathOrStr>(&a.v)) return *p == std::get<PathOrStr>(b.v);
  const Bytes& x = std::get<Bytes>(a.v);
  const Bytes& y = std::get<Bytes>(b.v);
  // Two values that share one buffer are equal without a look at the contents.
  return x.p == y.p || x.view() == y.view();
}

Value Cast<DataSource>::into(const DataSource& s) {
  if (const auto* p = std::get_if<PathOrStr>(&s.v)) return Cast<PathOrStr>::into(*p);
  return Value(std::get<Bytes>(s.v));
}

bool Cast<DataSource>::castable(const Value& v) {
  return Cast<PathOrStr>::castable(v) || v.kind() == Value::Kind::Bytes;
}

HintedStrResult<DataSource> Cast<DataSource>::from(const Value& v) {
  if (Cast<PathOrStr>::castable(v)) {
    // The path form is settled by now, so a failure is returned as it is and bytes are not tried.
    auto p = Cast<PathOrStr>::from(v);
    if (!p) return std::unexpected(std::move(p.error()));
    return DataSource{std::move(*p)};
  }
  if (const Bytes* b = v.get_if<Bytes>()) return DataSource{*b};
  return std::unexpected(info().error(v));
}

CastInfo Cast<DataSource>::info() {
  return Cast<PathOrStr>::info() + CastInfo::of(Value::Kind::Bytes);
}

void Loaded::hash(utils::StableHasher& h) const {
  // The flag tells whether a file id follows, so that an id cannot be mistaken for the start of
  // the span.
  h.write_u64(source.v.file ? 0 : 1);
  if (source.v.file) h.write_u16(source.v.file->into_raw());
  h.write_u64(source.span.into_raw());
  h.write_u128(data.content_hash());
}

SourceResult<Loaded> load(const memo::Tracked<World>& world, const DataSource& source, Span span) {
  if (const Bytes* b = std::get_if<Bytes>(&source.v)) {
    return Loaded{syntax::Spanned<LoadSource>{LoadSource{}, span}, *b};
  }
  const PathOrStr& path = std::get<PathOrStr>(source.v);
  // Resolving, interning and reading can each fail, and each failure is reported at this same
  // span.
  auto rooted = path.resolve_if_some(span.id());
  if (!rooted) return std::unexpected(at_span(rooted.error(), span));
  auto id = rooted->intern();
  if (!id) return std::unexpected(at_span(HintedString(SharedString(id.error())), span));
  auto data = world_file(world, *id);
  if (!data) {
    HintedString e(SharedString(data.error().message()));
    if (const Str* s = std::get_if<Str>(&path.v); s && looks_like_web_address(s->text.view()))
      e.push_hint(SharedString("network access is not supported"));
    return std::unexpected(at_span(e, span));
  }
  return Loaded{syntax::Spanned<LoadSource>{LoadSource{*id}, span}, std::move(*data)};
}

SourceResult<std::vector<Loaded>> load(const memo::Tracked<World>& world,
                                       const OneOrMultiple<DataSource>& sources, Span span) {
  std::vector<Loaded> out;
  out.reserve(sources.items.size());
  // The first source that fails ends the call, and the ones loaded before it are dropped.
  for (const DataSource& s : sources.items) {
    auto one = load(world, s, span);
    if (!one) return std::unexpected(std::move(one.error()));
    out.push_back(std::move(*one));
  }
  return out;
}

}  // namespace morvane::library
