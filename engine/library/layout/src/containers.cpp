/*
 * Converts small layout types to and from script values and gives several of them hashing, debug
 * text and child visiting. The accepting side of a type is spread over `castable`, `from` and
 * `info`, and the three have to agree: `castable` answers cheaply, `from` converts, and `info`
 * describes the accepted input and words the error when no branch fits. Where `from` has several
 * branches, the first match wins, so their order is part of the behavior. Types that hold a
 * variant hash the index of the alternative before its contents.
 */
#include "morvane/library/layout/containers.hpp"

#include "morvane/library/foundations/dict.hpp"

namespace morvane::library {

namespace {
Value str_value(const char* s) { return Value(Str{utils::SharedString(s)}); }
}  // namespace

// ---- baseline

Value Cast<BaselinePos>::into(const BaselinePos& b) {
  // A part that is not set gets no key, so reading the dictionary back leaves that part unset too.
  // With both parts empty the result is an empty dictionary, which `from` also accepts.
  Dict d;
  if (b.at) dict_insert(d, "at", Cast<Smart<VAlignment>>::into(*b.at));
  if (b.shift) dict_insert(d, "shift", Value(*b.shift));
  return Value(std::move(d));
}

bool Cast<BaselinePos>::castable(const Value& v) {
  return v.kind() == Value::Kind::Auto || v.kind() == Value::Kind::Dict ||
         Cast<Alignment>::castable(v) || Cast<Rel>::castable(v);
}

HintedStrResult<BaselinePos> Cast<BaselinePos>::from(const Value& v) {
  // This test is wider than the conversion after it: it lets in whatever casts to an alignment,
  // while the cast asks for auto or a vertical alignment. A value can therefore pass `castable`
  // and still fail here, with the cast's own error.
  if (v.kind() == Value::Kind::Auto || Cast<Alignment>::castable(v)) {
    auto at = Cast<Smart<VAlignment>>::from(v);
    if (!at) return std::unexpected(std::move(at.error()));
    return BaselinePos{*at, std::nullopt};
  }
  // A bare length or ratio sets only the shift; `at` stays empty rather than becoming auto, so the
  // two cases remain distinct.
  if (Cast<Rel>::castable(v)) {
    auto r = Cast<Rel>::from(v);
    if (!r) return std::unexpected(std::move(r.error()));
    return BaselinePos{std::nullopt, *r};
  }
  if (const Dict* given = v.get_if<Dict>()) {
    // Keys are taken out of a copy; what is left is unexpected.
    Dict d = *given;
    BaselinePos out;
    // The key is looked up before it is taken, so a missing key leaves the part empty instead of
    // becoming an error.
    if (d.get("at") != nullptr) {
      auto a = Cast<Smart<VAlignment>>::from(*dict_take(d, "at"));
      if (!a) return std::unexpected(std::move(a.error()));
      out.at = *a;
    }
    if (d.get("shift") != nullptr) {
      auto r = Cast<Rel>::from(*dict_take(d, "shift"));
      if (!r) return std::unexpected(std::move(r.error()));
      out.shift = *r;
    }
    // This has to come after both takes, because a key still in `d` at this point is reported. Run
    // earlier, it would reject "at" and "shift" themselves.
    if (auto done = dict_finish(d, {"at", "shift"}); !done)
      return std::unexpected(HintedString(std::move(done.error())));
    return out;
  }
  return std::unexpected(info().error(v));
}

CastInfo Cast<BaselinePos>::info() {
  return Cast<Alignment>::info() + CastInfo::of(Value::Kind::Auto) + Cast<Rel>::info() +
         CastInfo::of(Value::Kind::Dict);
}

// Hashes the dictionary form, so the key names and the omission of unset parts in `into` are part
// of the hash.
void hash_value(utils::StableHasher& h, const BaselinePos& b) {
  hash_value(h, Cast<BaselinePos>::into(b));
}

// ---- inline callback

void hash_value(utils::StableHasher& h, const InlineCallback& c) {
  c.captured.hash(h);
  // The function is identified by its address, so callbacks with equal captures but different
  // function addresses feed different data to the hasher. An address can change from one run of
  // the program to the next.
  h.write_u64(reinterpret_cast<std::uintptr_t>(c.f));
}

void debug_value(std::string& out, const InlineCallback& c) {
  out += "InlineCallback { captured: ";
  gen::debug_value(out, c.captured);
  out += ", f: .. }";
}
void visit_children(const InlineCallback& c, void* ctx, ChildVisitor visit) {
  visit(ctx, c.captured);
}

// ---- block body

bool operator==(const BlockBody& a, const BlockBody& b) {
  // Once the indices match, `std::get<T>` below cannot throw, since `T` is the alternative that
  // `a` holds.
  if (a.v.index() != b.v.index()) return false;
  return std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        const auto& y = std::get<T>(b.v);
        if constexpr (std::is_same_v<T, Content>) {
          return x == y;
        } else {
          return x.captured == y.captured;
        }
      },
      a.v);
}

// The callback alternatives have no script form and come out as auto. `from` builds only the
// content alternative.
Value Cast<BlockBody>::into(const BlockBody& b) {
  if (const Content* c = std::get_if<Content>(&b.v)) return Value(*c);
  return Value(AutoValue{});
}

HintedStrResult<BlockBody> Cast<BlockBody>::from(const Value& v) {
  auto c = Cast<Content>::from(v);
  if (!c) return std::unexpected(std::move(c.error()));
  return BlockBody{std::move(*c)};
}

void hash_value(utils::StableHasher& h, const BlockBody& b) {
  // The index keeps a single and a multi callback apart even when their captured content and
  // function address are the same.
  h.write_u8(static_cast<std::uint8_t>(b.v.index()));
  std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, Content>) {
          x.hash(h);
        } else {
          x.captured.hash(h);
          h.write_u64(reinterpret_cast<std::uintptr_t>(x.f));
        }
      },
      b.v);
}

void debug_value(std::string& out, const BlockBody& b) {
  // The cases follow the order of alternatives in `v`. If that order changes, the `std::get` calls
  // here throw, so the numbers must be updated with it.
  switch (b.v.index()) {
    case 0:
      out += "Content(";
      gen::debug_value(out, std::get<Content>(b.v));
      break;
    case 1:
      out += "SingleLayouter(BlockSingleCallback { captured: ";
      gen::debug_value(out, std::get<BlockSingleCallback>(b.v).captured);
      out += ", f: .. }";
      break;
    default:
      out += "MultiLayouter(BlockMultiCallback { captured: ";
      gen::debug_value(out, std::get<BlockMultiCallback>(b.v).captured);
      out += ", f: .. }";
      break;
  }
  out += ')';
}

// For a callback, the captured content is what gets visited, as the function pointer holds no
// content to walk.
void visit_children(const BlockBody& b, void* ctx, ChildVisitor visit) {
  std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, Content>) {
          visit(ctx, x);
        } else {
          visit(ctx, x.captured);
        }
      },
      b.v);
}

// ---- stack children

Value Cast<StackChild>::into(const StackChild& c) {
  if (const Spacing* s = std::get_if<Spacing>(&c.v)) return Cast<Spacing>::into(*s);
  return Value(std::get<Content>(c.v));
}

bool Cast<StackChild>::castable(const Value& v) {
  return Cast<Spacing>::castable(v) || Cast<Content>::castable(v);
}

HintedStrResult<StackChild> Cast<StackChild>::from(const Value& v) {
  // Spacing is tried first, so a value that both casts accept becomes spacing and not content.
  if (Cast<Spacing>::castable(v)) {
    auto s = Cast<Spacing>::from(v);
    if (!s) return std::unexpected(std::move(s.error()));
    return StackChild{*s};
  }
  if (Cast<Content>::castable(v)) {
    auto c = Cast<Content>::from(v);
    if (!c) return std::unexpected(std::move(c.error()));
    return StackChild{std::move(*c)};
  }
  return std::unexpected(info().error(v));
}

CastInfo Cast<StackChild>::info() { return Cast<Spacing>::info() + Cast<Content>::info(); }

void hash_value(utils::StableHasher& h, const StackChild& c) {
  h.write_u8(static_cast<std::uint8_t>(c.v.index()));
  if (const Spacing* s = std::get_if<Spacing>(&c.v))
    hash_value(h, *s);
  else
    std::get<Content>(c.v).hash(h);
}

void debug_value(std::string& out, const StackChild& c) {
  if (const Spacing* s = std::get_if<Spacing>(&c.v)) {
    out += "Spacing(";
    debug_value(out, *s);
  } else {
    out += "Block(";
    gen::debug_value(out, std::get<Content>(c.v));
  }
  out += ')';
}
// Spacing holds no content, so the visitor is not called for it.
void visit_children(const StackChild& c, void* ctx, ChildVisitor visit) {
  if (const Content* b = std::get_if<Content>(&c.v)) visit(ctx, *b);
}

// ---- placement scope

Value Cast<PlacementScope>::into(PlacementScope s) {
  return str_value(s == PlacementScope::Column ? "column" : "parent");
}

bool Cast<PlacementScope>::castable(const Value& v) {
  const Str* s = v.get_if<Str>();
  return s != nullptr && (s->text.view() == "column" || s->text.view() == "parent");
}

// A string other than the two names falls through to the same error as a value that is not a
// string. The names are spelled out in `into`, `castable`, `from` and `info`, and a new scope
// needs a change in all four.
HintedStrResult<PlacementScope> Cast<PlacementScope>::from(const Value& v) {
  if (const Str* s = v.get_if<Str>()) {
    if (s->text.view() == "column") return PlacementScope::Column;
    if (s->text.view() == "parent") return PlacementScope::Parent;
  }
  return std::unexpected(info().error(v));
}

CastInfo Cast<PlacementScope>::info() {
  return CastInfo::of_value(str_value("column"), "Place into the current column.") +
         CastInfo::of_value(str_value("parent"),
                            "Place relative to the parent, letting the content span over all "
                            "columns.");
}

// ---- scale amount

Value Cast<ScaleAmount>::into(const ScaleAmount& a) {
  if (const Ratio* r = std::get_if<Ratio>(&a.v)) return Value(*r);
  return Value(std::get<Length>(a.v));
}

bool Cast<ScaleAmount>::castable(const Value& v) {
  return v.kind() == Value::Kind::Ratio || v.kind() == Value::Kind::Length;
}

// Matches the stored kind directly instead of asking the casts of `Ratio` and `Length`, so it
// accepts exactly what `castable` does and converts nothing else implicitly.
HintedStrResult<ScaleAmount> Cast<ScaleAmount>::from(const Value& v) {
  if (const Ratio* r = v.get_if<Ratio>()) return ScaleAmount{*r};
  if (const Length* l = v.get_if<Length>()) return ScaleAmount{*l};
  return std::unexpected(info().error(v));
}

CastInfo Cast<ScaleAmount>::info() {
  return CastInfo::of(Value::Kind::Ratio) + CastInfo::of(Value::Kind::Length);
}

}  // namespace morvane::library
