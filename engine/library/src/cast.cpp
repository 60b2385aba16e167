/*
 * Turns dynamic values into typed ones and words the errors for values that do not fit. Each
 * `from` tries the kinds it accepts, and several of them fall back on `CastInfo::error`, which
 * lists the accepted alternatives, names what was found and may add a hint. Such descriptions are
 * joined with `+`, whose order of members is the order in which the message names them. The
 * character cast builds on the string cast and so accepts whatever that one does.
 */
#include "morvane/library/foundations/cast.hpp"

#include <string>

#include "foundations.hpp"
#include "text.hpp"
#include "morvane/library/foundations/func.hpp"
#include "morvane/library/foundations/repr.hpp"
#include "morvane/library/foundations/symbol.hpp"
#include "morvane/library/foundations/ty.hpp"
#include "morvane/syntax/lexer.hpp"
#include "morvane/utils/utf8.hpp"

namespace morvane::library {

// Unions are merged flat rather than nested, with the left operand's members first. Joining
// {integer, string} with {string, none} gives {integer, string, none}: the second string is found
// by `has` and dropped.
CastInfo operator+(CastInfo a, CastInfo b) {
  auto has = [](const std::vector<CastInfo>& list, const CastInfo& x) {
    for (const auto& m : list) {
      if (m == x) return true;
    }
    return false;
  };
  const bool ua = a.kind == CastInfo::Kind::Union;
  const bool ub = b.kind == CastInfo::Kind::Union;
  CastInfo out;
  if (ua && ub) {
    out.members = std::move(a.members);
    for (auto& m : b.members) {
      if (!has(out.members, m)) out.members.push_back(std::move(m));
    }
  } else if (ua) {
    out.members = std::move(a.members);
    if (!has(out.members, b)) out.members.push_back(std::move(b));
  } else if (ub) {
    // If the union already holds `a`, its own order stands. Otherwise `a` is put in front, so that
    // the members still follow the order of the operands.
    if (has(b.members, a)) {
      out.members = std::move(b.members);
    } else {
      out.members.reserve(b.members.size() + 1);
      out.members.push_back(std::move(a));
      for (auto& m : b.members) out.members.push_back(std::move(m));
    }
  } else {
    out.members.push_back(std::move(a));
    out.members.push_back(std::move(b));
  }
  return out;
}

bool operator==(const CastInfo& a, const CastInfo& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case CastInfo::Kind::Any:
      return true;
    case CastInfo::Kind::Value:
      // The docs are compared by their text, and they count: the same value with two different
      // descriptions makes two distinct members of a union.
      return a.value == b.value && std::string_view(a.docs) == std::string_view(b.docs);
    case CastInfo::Kind::Type:
      return a.type == b.type;
    case CastInfo::Kind::Union:
      return a.members == b.members;
  }
  return false;
}

// Builds "expected A, B or C, found T" from the parts that `walk` visits. Type names come from
// `type_long_name`, and literal values appear as their `repr`.
HintedString CastInfo::error(const Value& found) const {
  std::vector<std::string> parts;
  bool matching = false;
  const Type found_type = type_of(found);
  walk([&](const CastInfo& part) {
    switch (part.kind) {
      case Kind::Any:
        parts.emplace_back("anything");
        break;
      case Kind::Value:
        parts.push_back(repr(part.value));
        // An accepted value of the same type as the found one makes the "found" part useless. If
        // "left" and "right" are accepted and "up" is given, adding "found string" would tell the
        // reader nothing, so only the expected values are listed.
        if (type_of(part.value) == found_type) matching = true;
        break;
      case Kind::Type:
        parts.emplace_back(type_long_name(part.type));
        break;
      case Kind::Union:
        break;
    }
  });
  std::string msg = "expected ";
  if (parts.empty()) {
    msg += "nothing";
  } else {
    msg += separated_list(parts, "or");
  }
  // This return also skips the hints below.
  if (matching) return HintedString(SharedString(msg));
  msg += ", found ";
  msg += type_long_name(found_type);
  HintedString out{SharedString(msg)};
  // Compares with the finished wording in `parts`, so the hints depend on the exact long names of
  // the types: renaming "length", "label" or "float" would silence them.
  auto some_part = [&](std::string_view word) {
    for (const auto& p : parts) {
      if (p == word) return true;
    }
    return false;
  };
  // Given 12 where a length is accepted, the hint suggests `12pt`.
  if (const auto* i = found.get_if<std::int64_t>(); i && some_part("length")) {
    out.push_hint(
        SharedString("a length needs a unit - did you mean " + std::to_string(*i) + "pt?"));
  } else if (const auto* s = found.get_if<Str>(); s && some_part("label")) {
    const std::string quoted = repr_str(s->text.view());
    // The short `<...>` form is offered only for text that can be written as a label literal; the
    // `label(...)` form takes the quoted string and is offered in both cases.
    if (syntax::is_valid_label_literal_id(s->text.view())) {
      out.push_hint(SharedString("use `<" + std::string(s->text.view()) + ">` or `label(" + quoted +
                                 ")` to create a label"));
    } else {
      out.push_hint(SharedString("use `label(" + quoted + ")` to create a label"));
    }
  } else if (found.kind() == Value::Kind::Decimal && some_part("float")) {
    out.push_hint(
        "if loss of precision is acceptable, explicitly cast the decimal to a float with `float(value)`");
  }
  return out;
}

HintedString cast_mismatch(std::string_view what, const Value& found) {
  return HintedString(SharedString("expected " + std::string(what) + ", found " +
                                   std::string(type_name_of(found))));
}

std::string_view kind_name(Value::Kind kind) { return builtin_type(kind).long_name; }

// A symbol is accepted as the text that `symbol_get` yields for it.
HintedStrResult<Str> Cast<Str>::from(const Value& v) {
  if (const Str* s = v.get_if<Str>()) return *s;
  if (const Symbol* sym = v.get_if<Symbol>()) return Str{SharedString(symbol_get(*sym))};
  return std::unexpected(info().error(v));
}

// The kinds listed must stay the same as those that `from` below converts; otherwise a value could
// be announced as castable and then fail, or be turned away although it converts.
bool Cast<Content>::castable(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Content:
    case Value::Kind::None:
    case Value::Kind::Str:
    case Value::Kind::Symbol:
      return true;
    default:
      return false;
  }
}

HintedStrResult<Content> Cast<Content>::from(const Value& v) {
  if (const Content* c = v.get_if<Content>()) return *c;
  if (v.kind() == Value::Kind::None) return Content::empty();
  if (const Str* s = v.get_if<Str>()) return Content::make(TextElem{*s});
  if (const Symbol* sym = v.get_if<Symbol>()) return symbol_elem_packed(symbol_get(*sym));
  return std::unexpected(info().error(v));
}

// Integers are widened. Beyond 2^53 not every integer has an exact double: 9007199254740993
// becomes 9007199254740992. Decimals are not converted, which is why `CastInfo::error` has a hint
// for them.
HintedStrResult<double> Cast<double>::from(const Value& v) {
  if (const double* f = v.get_if<double>()) return *f;
  if (const std::int64_t* i = v.get_if<std::int64_t>()) return static_cast<double>(*i);
  return std::unexpected(info().error(v));
}

namespace {
// The scalar values of well-formed UTF-8 (sources and strings are made valid on entry).
std::size_t count_scalars(std::string_view s, char32_t& first) {
  // Counts scalars, not bytes: "é" stored as two bytes gives 1. For empty text the loop does not
  // run, and both the count and `first` stay 0.
  std::size_t n = 0;
  first = 0;
  for (std::size_t i = 0; i < s.size(); ++n) {
    const utils::Decoded d = utils::decode_utf8(s, i);
    if (n == 0) first = d.scalar;
    i += d.length;
  }
  return n;
}

std::string encode_utf8(char32_t c) {
  std::string out;
  utils::append_utf8(out, c);
  return out;
}
}  // namespace

Value Cast<char32_t>::into(char32_t c) { return Value(Str{SharedString(encode_utf8(c))}); }

// Exactly one scalar value is required. The empty string (0) is refused, and so is a letter
// followed by a separate combining accent (2), even though it shows as one character.
HintedStrResult<char32_t> Cast<char32_t>::from(const Value& v) {
  auto s = Cast<Str>::from(v);
  if (!s) return std::unexpected(std::move(s.error()));
  char32_t first = 0;
  if (count_scalars(s->text.view(), first) != 1)
    return std::unexpected(HintedString("expected exactly one character"));
  return first;
}

HintedStrResult<Func> Cast<Func>::from(const Value& v) { return func_from_value(v); }

// There are two ways to fail: a value that is not a function gets the full mismatch message, while
// a function without an element table gets the short one.
HintedStrResult<Element> Cast<Element>::from(const Value& v) {
  const Func* f = v.get_if<Func>();
  if (f == nullptr) return std::unexpected(info().error(v));
  if (f->element() == nullptr) return std::unexpected(HintedString("expected element"));
  return Element(*f->element());
}

}  // namespace morvane::library
