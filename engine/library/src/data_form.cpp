/*
 * Turns a value into calls on a DataWriter, lays out floats as data text, and wraps a decoded map
 * as a value. write_data keeps its own stack: visit writes a scalar at once, or announces a
 * collection and pushes a frame, and the loop feeds the top frame's next entry back to visit until
 * the frame is used up and closed. The first writer call that returns false ends the walk, leaving
 * open collections unclosed.
 */
#include "morvane/library/foundations/data_form.hpp"

#include <charconv>
#include <cstdlib>
#include <vector>

#include "morvane/library/foundations/content.hpp"
#include "morvane/library/foundations/datetime.hpp"
#include "morvane/library/foundations/repr.hpp"
#include "morvane/library/foundations/symbol.hpp"

namespace morvane::library {

Dict content_fields(const Content& c);

namespace {

using K = Value::Kind;

// One open sequence or map of the walk. A content's map owns its fields and still has
// its leading "func" entry to give.
struct Frame {
  // A non-null array marks a sequence. Otherwise the frame is a map, read through dict when that
  // is set and from owned when it is not. Both pointers are borrowed, so the value being written
  // must stay alive and unchanged during the walk.
  const Array* array = nullptr;
  Dict owned;
  const Dict* dict = nullptr;
  std::string_view func;
  bool func_pending = false;
  std::size_t next = 0;
};

}  // namespace

bool write_data(const Value& root, DataWriter& w) {
  std::vector<Frame> stack;
  // Writes a scalar, or opens the frame of a collection.
  const auto visit = [&](const Value& v) -> bool {
    switch (v.kind()) {
      case K::None:
        return w.null();
      case K::Bool:
        return w.boolean(*v.get_if<bool>());
      case K::Int:
        return w.integer(*v.get_if<std::int64_t>());
      case K::Float:
        return w.real(*v.get_if<double>());
      case K::Str:
        return w.text(v.get_if<Str>()->text.view());
      case K::Symbol:
        return w.text(symbol_get(*v.get_if<Symbol>()));
      case K::Bytes:
        // A writer that cannot keep bytes gets their repr as text.
        if (w.keeps_bytes()) return w.bytes(v.get_if<Bytes>()->view());
        return w.text(repr(v));
      case K::Array: {
        const Array& a = *v.get_if<Array>();
        if (!w.begin_seq(a.items.size())) return false;
        stack.push_back(Frame{&a, {}, nullptr, {}, false, 0});
        return true;
      }
      case K::Dict: {
        const Dict& d = *v.get_if<Dict>();
        if (!w.begin_map(d.size())) return false;
        stack.push_back(Frame{nullptr, {}, &d, {}, false, 0});
        return true;
      }
      case K::Content: {
        const Content& c = *v.get_if<Content>();
        Frame f;
        // The fields arrive as a new dictionary, so the frame must own it. dict stays null,
        // because a pointer into the frame itself would go stale when the stack grows.
        f.owned = content_fields(c);
        f.func = c.elem().name();
        f.func_pending = true;
        // Counts the "func" entry too: content with three fields announces a map of four.
        if (!w.begin_map(f.owned.size() + 1)) return false;
        stack.push_back(std::move(f));
        return true;
      }
      default:
        return w.text(repr(v));
    }
  };
  if (!visit(root)) return false;
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.array) {
      if (f.next == f.array->items.size()) {
        stack.pop_back();
        if (!w.end_seq()) return false;
        continue;
      }
      // next moves on before visit runs, because visit may push a frame and reallocate the stack,
      // after which f no longer refers to anything valid.
      const Value& item = f.array->items[f.next++];
      if (!visit(item)) return false;
      continue;
    }
    if (f.func_pending) {
      f.func_pending = false;
      if (!w.key("func") || !w.text(f.func)) return false;
      continue;
    }
    // A content's frame holds its own fields (the stack may move it, not the entries).
    const Dict& dict = f.dict ? *f.dict : f.owned;
    if (f.next == dict.size()) {
      stack.pop_back();
      if (!w.end_map()) return false;
      continue;
    }
    const auto& entry = dict.p->entries.begin()[static_cast<std::ptrdiff_t>(f.next++)];
    // When the value is a collection, visit only opens it; its entries follow in later turns of
    // the loop, before this map's next key.
    if (!w.key(entry.first) || !visit(entry.second)) return false;
  }
  return true;
}

void append_data_float(std::string& out, double f, bool plus_exponent) {
  char buf[64];
  // Without a precision, to_chars gives the shortest digits that read back as the same double. The
  // rest of the function only places those digits.
  const auto r = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::scientific);
  const std::string_view sci(buf, static_cast<std::size_t>(r.ptr - buf));
  const std::size_t e = sci.find('e');
  std::string_view mant = sci.substr(0, e);
  // Copied into a string because atoi needs a terminating zero, which a string_view does not
  // promise. Signs and leading zeros, as in "+03", are fine for it.
  const int exp = std::atoi(std::string(sci.substr(e + 1)).c_str());
  if (mant.starts_with('-')) {
    out += '-';
    mant.remove_prefix(1);
  }
  std::string digits;
  for (char c : mant)
    if (c != '.') digits += c;
  if (exp >= -5 && exp <= 15) {
    // For 0.00123 the digits are 123 and exp is -3, so two zeros follow the point.
    if (exp < 0) {
      out += "0.";
      out.append(static_cast<std::size_t>(-exp - 1), '0');
      out += digits;
      return;
    }
    const auto whole = static_cast<std::size_t>(exp) + 1;
    // For 1200 the digits are 12 and whole is 4: two zeros fill up to "1200", and ".0" keeps it
    // recognisable as a float.
    if (digits.size() <= whole) {
      out += digits;
      out.append(whole - digits.size(), '0');
      out += ".0";
    } else {
      // For 12.5 the digits are 125 and whole is 2, which gives "12", the point and "5".
      out.append(digits, 0, whole);
      out += '.';
      out.append(digits, whole);
    }
    return;
  }
  // Outside the plain range, 1e16 is written "1e16", or "1e+16" with plus_exponent, and a lone
  // digit gets no point.
  out += digits[0];
  if (digits.size() > 1) {
    out += '.';
    out.append(digits, 1);
  }
  out += 'e';
  if (exp >= 0 && plus_exponent) out += '+';
  out += std::to_string(exp);
}

Value data_map_value(Dict d) {
  // A map of one entry may be a wrapped date. If it does not parse as one, it stays an ordinary
  // dictionary.
  if (d.size() == 1) {
    if (auto dt = datetime_from_toml_dict(d)) return Value(*dt);
  }
  return Value(std::move(d));
}

}  // namespace morvane::library
