// Start and end tags and the internal element that carries them.

#include "morvane/library/introspection/tag.hpp"

#include "morvane/library/diag.hpp"
#include "morvane/library/foundations/content_ops.hpp"
#include "morvane/library/foundations/value.hpp"

namespace morvane::library {

// Builds start and end tags, hashes and prints them, and wraps a tag in a content element. A start
// tag carries its element, while an end tag carries a location and a key, so the methods look at
// the kind before they choose which fields to read. Hashing a bare tag and hashing the element
// around it both go through write_tag. The table near the end ties the free functions here to
// TagElem, and packed makes the finished element.
Tag Tag::start(Content elem, TagFlags flags) {
  Tag t;
  t.kind = Kind::Start;
  t.element = std::move(elem);
  t.flags = flags;
  return t;
}

Tag Tag::end(Location loc, utils::Hash128 key, TagFlags flags) {
  Tag t;
  t.kind = Kind::End;
  t.element = Content::empty();
  t.location = loc;
  t.key = key;
  t.flags = flags;
  return t;
}

Location Tag::location_of() const {
  if (kind == Kind::End) return location;
  // A start tag keeps no location of its own, so its element must have been given one before this
  // is called; otherwise it is an internal error.
  const auto loc = element.location();
  if (!loc) throw_internal("start tag of an element without a location");
  return *loc;
}

namespace {

// Expanded in place in both entry points: the tag element's own hash then runs on a fresh
// hasher held in registers.
[[gnu::always_inline]] inline void write_tag(const Tag& t, utils::StableHasher& h) {
  h.write_usize(static_cast<std::uint64_t>(t.kind));
  // The kind is written first because it decides what follows: one 128-bit value for a start, two
  // for an end.
  if (t.kind == Tag::Kind::Start) {
    h.write_u128(t.element.hash128());
  } else {
    h.write_u128(t.location.v);
    h.write_u128(t.key);
  }
  // The two flag bytes in one write: the bytes hashed are those of two single writes.
  h.write_u16(
      static_cast<std::uint16_t>((t.flags.indexed ? 1 : 0) | (t.flags.structural ? 1 << 8 : 0)));
}

}  // namespace

void Tag::hash(utils::StableHasher& h) const { write_tag(*this, h); }

void Tag::debug(std::string& out) const {
  // Unlike location_of, printing never throws for a missing location: it falls back to a default
  // one.
  const Location loc = kind == Kind::End ? location : element.location().value_or(Location{});
  // Just the low 16 bits are shown, to keep the output short: 65537 prints as 1.
  const std::string l = std::to_string(loc.v.lo & 0xFFFF);
  if (kind == Kind::Start) {
    out += "Start(";
    out += element.elem().name();
    out += ", Location(" + l + "))";
  } else {
    out += "End(Location(" + l + "))";
  }
}

namespace {

// An array can't have length zero, so this holds one null, which the zero-length span in the table
// leaves out.
const char* const kNoKeywords[] = {nullptr};
const char* const kCapabilityNames[] = {"Unlabellable"};

SourceResult<Content> construct(Engine&, Args& args) {
  return std::unexpected(
      Diagnostics({SourceDiagnostic::error(args.span(), "cannot be constructed manually")}));
}
SourceResult<Styles> set(Engine&, Args&) { return Styles{}; }
std::optional<std::uint8_t> field_id(std::string_view) { return std::nullopt; }
Scope scope() { return Scope{}; }
const void* capability(TypeId id) {
  // Static, so the returned pointer stays valid after the call.
  static const Unlabellable unlabellable{};
  return id == type_id<Unlabellable>() ? &unlabellable : nullptr;
}
void drop(Inner* inner) { delete static_cast<InnerOf<TagElem>*>(inner); }
Content clone(const Content& c) { return Content::clone_impl<TagElem>(c); }
utils::Hash128 hash(const Content& c) {
  utils::StableHasher h;
  write_tag(c.elem_data<TagElem>().tag, h);
  return h.finish128();
}
void debug(const Content& c, std::string& out) {
  out += "TagElem { tag: ";
  c.elem_data<TagElem>().tag.debug(out);
  out += " }";
}
ElementStore& store() {
  static ElementStore s;
  return s;
}
void children(const Content& c, void* ctx, ChildVisitor visit) {
  const Tag& t = c.elem_data<TagElem>().tag;
  // An end tag's element is an empty placeholder, so it isn't visited.
  if (t.kind == Tag::Kind::Start) visit(ctx, t.element);
}

// The entries are positional: their order must follow the fields of ContentVtable, nulls included.
const ContentVtable kTable = {
    "tag",
    "Tag",
    "The start or end of a located element in the realized output.",
    "engine/library/introspection/src/tag.cpp",
    "TagElem",
    std::span<const char* const>(kNoKeywords, 0),
    std::span<const FieldVtable>(),
    field_id,
    construct,
    set,
    nullptr,
    scope,
    capability,
    drop,
    clone,
    hash,
    debug,
    nullptr,
    nullptr,
    store,
    children,
    std::span<const char* const>(kCapabilityNames, 1),
};

}  // namespace

const ContentVtable& TagElem::table() { return kTable; }

Content TagElem::packed(Tag tag) {
  Content c = Content::make(TagElem{std::move(tag)});
  c.set_span(Span::detached());
  c.mark_prepared();
  return c;
}

}  // namespace morvane::library
