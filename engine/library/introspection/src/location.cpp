// The location type, paged positions as dictionaries, and `here`.

#include "morvane/library/introspection/location.hpp"

#include "morvane/library/foundations/args.hpp"
#include "morvane/library/foundations/context.hpp"
#include "morvane/library/foundations/dict.hpp"
#include "morvane/library/foundations/func.hpp"
#include "morvane/library/foundations/ty.hpp"
#include "morvane/library/introspection/location_methods.hpp"

namespace morvane::library {

// Prints only the low 16 bits, so the text is short but not unique: a low half of 0x10005 prints
// as Location(5), just as 5 does.
void LocationValue::debug(std::string& out) const {
  out += "Location(";
  out += std::to_string(location.v.lo & 0xFFFF);
  out += ')';
}

// The record is built once, on first use, and shared by later callers. The methods are given as
// the function location_methods_scope, which is not called here.
const TypeRecord& LocationValue::type_record() {
  static const TypeRecord record{"location",
                                 "location",
                                 "Location",
                                 "Identifies an element in the document.",
                                 "engine/library/introspection/src/location.cpp",
                                 "Location",
                                 {},
                                 nullptr,
                                 location_methods_scope,
                                 {},
                                 nullptr,
                                 {},
                                 {}};
  return record;
}

// Derives a location by hashing the original together with n. The same pair gives the same result
// on each call, and n = 0 is hashed as well instead of returning l.
Location location_variant(Location l, std::uint64_t n) {
  utils::StableHasher h;
  h.write_u128(l.v);
  h.write_usize(n);
  return Location{h.finish128()};
}

// Uses the keys page, x and y, which paged_position_from_value reads back.
Dict paged_position_dict(const PagedPosition& p) {
  Dict d;
  dict_insert(d, "page", Value(static_cast<std::int64_t>(p.page)));
  dict_insert(d, "x", Value(Length{p.point.x.to_raw(), 0}));
  dict_insert(d, "y", Value(Length{p.point.y.to_raw(), 0}));
  return d;
}

// Reads page, then x, then y, and stops at the first error, so a dictionary with several mistakes
// reports the earliest in that order.
HintedStrResult<PagedPosition> paged_position_from_value(const Value& v) {
  auto dict = Cast<Dict>::from(v);
  if (!dict) return std::unexpected(std::move(dict.error()));
  Dict d = *dict;
  PagedPosition out;
  auto page = dict_take(d, "page");
  if (!page) return std::unexpected(HintedString(std::move(page.error())));
  // Casting to NonZero refuses page 0, since pages are counted from one.
  auto n = Cast<NonZero<std::uint64_t>>::from(*page);
  if (!n) return std::unexpected(std::move(n.error()));
  out.page = n->v;
  Abs coords[2];
  const char* const names[2] = {"x", "y"};
  for (int i = 0; i < 2; ++i) {
    auto c = dict_take(d, names[i]);
    if (!c) return std::unexpected(HintedString(std::move(c.error())));
    auto len = Cast<Length>::from(*c);
    if (!len) return std::unexpected(std::move(len.error()));
    coords[i] = Abs::raw(len->abs);
  }
  // Runs after the three known keys are taken, so that a dictionary with further keys is refused.
  if (auto done = dict_finish(d, {"page", "x", "y"}); !done)
    return std::unexpected(HintedString(std::move(done.error())));
  out.point = Point{coords[0], coords[1]};
  return out;
}

namespace {

SourceResult<Value> here_call(Engine&, const memo::Tracked<Context>& context, Args& args) {
  // Arguments are refused first, even where the location is known.
  if (auto done = finish(args); !done) return std::unexpected(std::move(done.error()));
  auto loc = context_location(context);
  // Attaches the span of the call, so the error points at the place where here was called.
  if (!loc) return std::unexpected(at_span(loc.error(), args.span()));
  return Cast<Location>::into(*loc);
}

// Entry point for callers that have no context. It passes an empty one to here_call, so arguments
// are checked in the same order on both paths. The empty context lives until that call returns.
SourceResult<Value> here_record_call(Engine& engine, Args& args) {
  const Context empty;
  return here_call(engine, memo::Tracked<Context>(empty), args);
}

CastInfo here_returns() { return Cast<Location>::info(); }

// Holds both entry points: here_record_call takes no context, here_call takes one.
const NativeFuncData here_rec{
    "here",
    "Here",
    "Provides the current location in the document. It is contextual: call it inside a "
    "`context` expression, where it gives the location of that expression.",
    {},
    {},
    &here_returns,
    here_record_call,
    nullptr,
    here_call};

}  // namespace

const NativeFuncData& here_function() { return here_rec; }

}  // namespace morvane::library
