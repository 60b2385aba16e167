/*
 * Converts page bindings and parities between their enums and dynamic values, and tests a page
 * number against a set of ranges. A binding travels as the alignment `left` or `right`, so both
 * directions go through the alignment cast. A parity travels as a string, and a failed cast takes
 * its message from the type's own info().
 */
#include "morvane/library/layout/page.hpp"

namespace morvane::library {

namespace margin_detail {

HintedString mutually_exclusive() {
  return HintedString(
      SharedString("`inside` and `outside` are mutually exclusive with `left` and `right`"));
}

std::vector<std::string> leftover(const Dict& d) {
  return sides_detail::leftover_keys(d, kValidKeys);
}

}  // namespace margin_detail

Value Cast<PageBinding>::into(PageBinding b) {
  return Cast<Alignment>::into(b == PageBinding::Left ? kLeft : kRight);
}

HintedStrResult<PageBinding> Cast<PageBinding>::from(const Value& v) {
  // A value that is no alignment keeps that cast's own error; only other alignments, such as
  // `center`, reach the message at the end.
  auto a = Cast<Alignment>::from(v);
  if (!a) return std::unexpected(std::move(a.error()));
  if (*a == kLeft) return PageBinding::Left;
  if (*a == kRight) return PageBinding::Right;
  return std::unexpected(HintedString(SharedString("must be `left` or `right`")));
}

namespace {
Value str_value(const char* s) { return Value(Str{utils::SharedString(s)}); }
}  // namespace

Value Cast<Parity>::into(Parity p) { return str_value(p == Parity::Even ? "even" : "odd"); }

bool Cast<Parity>::castable(const Value& v) {
  const Str* s = v.get_if<Str>();
  return s != nullptr && (s->text.view() == "even" || s->text.view() == "odd");
}

HintedStrResult<Parity> Cast<Parity>::from(const Value& v) {
  if (const Str* s = v.get_if<Str>()) {
    if (s->text.view() == "even") return Parity::Even;
    if (s->text.view() == "odd") return Parity::Odd;
  }
  return std::unexpected(info().error(v));
}

CastInfo Cast<Parity>::info() {
  return CastInfo::of_value(str_value("even"), "Next page will be an even page.") +
         CastInfo::of_value(str_value("odd"), "Next page will be an odd page.");
}

void hash_value(utils::StableHasher& h, Parity p) { h.write_u8(static_cast<std::uint8_t>(p)); }
namespace gen {
void debug_value(std::string& out, Parity p) { out += p == Parity::Even ? "Even" : "Odd"; }
}  // namespace gen

bool PageRanges::includes_page(std::uint64_t page) const {
  for (const Range& r : ranges) {
    // Both bounds are inclusive and an absent one is open: a start of 3 without an end takes pages
    // 3 and 900 but not 2.
    if ((!r.start || *r.start <= page) && (!r.end || *r.end >= page)) return true;
  }
  return false;
}

}  // namespace morvane::library
