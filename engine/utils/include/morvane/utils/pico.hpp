#pragma once
// Compact identifiers for short strings: up to 12 characters inline, a fixed table of
// well-known long names, and a process-wide interner for everything else.

#include <array>
#include <compare>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

namespace morvane::utils {

class ResolvedPicoStr {
 public:
  std::string_view view() const {
    return static_ == nullptr ? std::string_view(buf_.data(), len_)
                              : std::string_view(static_, len_);
  }
  operator std::string_view() const { return view(); }  // NOLINT: used wherever text is expected
  friend bool operator==(const ResolvedPicoStr& a, const ResolvedPicoStr& b) {
    return a.view() == b.view();
  }
  friend bool operator==(const ResolvedPicoStr& a, std::string_view b) { return a.view() == b; }

 private:
  friend class PicoStr;
  std::array<char, 12> buf_{};
  const char* static_ = nullptr;  // a text that lives until the process ends
  std::size_t len_ = 0;
};

// Displays as the text itself.
std::ostream& operator<<(std::ostream& os, const ResolvedPicoStr& text);

class PicoStr {
 public:
  static constexpr std::uint64_t kInlineBit = 0x8000000000000000ULL;
  static constexpr std::uint64_t kBuiltinCount = 65;

  constexpr PicoStr() = default;  // the empty text
  static PicoStr intern(std::string_view text);
  // For names fixed in the engine's own code: inline-encodable or built-in only.
  // Anything else fails to compile when constant-evaluated; at run time it is interned
  // like any other text.
  static constexpr PicoStr constant(std::string_view text);
  // Why `constant` refuses a name, or empty when it accepts it.
  static std::string constant_failure(std::string_view text);

  static constexpr PicoStr from_raw(std::uint64_t raw) { return PicoStr(raw); }
  constexpr std::uint64_t into_raw() const { return raw_; }

  // An identifier this process never issued (one made by `from_raw`) resolves to the
  // empty text.
  ResolvedPicoStr resolve() const;
  std::string debug() const;

  friend constexpr bool operator==(PicoStr, PicoStr) = default;
  friend constexpr auto operator<=>(PicoStr, PicoStr) = default;

 private:
  constexpr explicit PicoStr(std::uint64_t raw) : raw_(raw) {}
  static constexpr std::uint64_t encode_inline(std::string_view text);  // 0 if impossible
  static constexpr std::uint64_t find_builtin(std::string_view text);   // 0 if absent

  std::uint64_t raw_ = kInlineBit;
};

namespace pico_detail {
inline constexpr std::array<std::string_view, PicoStr::kBuiltinCount> kBuiltin = {
    "accept-charset",
    "allowfullscreen",
    "annotation-xml",
    "aria-activedescendant",
    "aria-autocomplete",
    "aria-colcount",
    "aria-colindex",
    "aria-controls",
    "aria-describedby",
    "aria-disabled",
    "aria-dropeffect",
    "aria-errormessage",
    "aria-expanded",
    "aria-haspopup",
    "aria-keyshortcuts",
    "aria-labelledby",
    "aria-multiline",
    "aria-multiselectable",
    "aria-orientation",
    "aria-placeholder",
    "aria-posinset",
    "aria-readonly",
    "aria-relevant",
    "aria-required",
    "aria-roledescription",
    "aria-rowcount",
    "aria-rowindex",
    "aria-selected",
    "aria-valuemax",
    "aria-valuemin",
    "aria-valuenow",
    "aria-valuetext",
    "autocapitalize",
    "cjk-latin-spacing",
    "contenteditable",
    "discretionary-ligatures",
    "fetchpriority",
    "formnovalidate",
    "h5",
    "h6",
    "historical-ligatures",
    "linethickness",
    "mmultiscripts",
    "movablelimits",
    "number-clearance",
    "number-margin",
    "numbering-scope",
    "onbeforeprint",
    "onbeforeunload",
    "onlanguagechange",
    "onmessageerror",
    "onrejectionhandled",
    "onunhandledrejection",
    "page-numbering",
    "par-line-marker",
    "popovertarget",
    "popovertargetaction",
    "referrerpolicy",
    "shadowrootclonable",
    "shadowrootcustomelementregistry",
    "shadowrootdelegatesfocus",
    "shadowrootmode",
    "shadowrootserializable",
    "transparentize",
    "writingsuggestions"};

constexpr std::uint64_t char_code(char c) {
  if (c >= 'a' && c <= 'z') return static_cast<std::uint64_t>(c - 'a' + 1);
  if (c == '-') return 27;
  if (c >= '1' && c <= '4') return static_cast<std::uint64_t>(c - '1' + 28);
  return 0;
}
}  // namespace pico_detail

constexpr std::uint64_t PicoStr::encode_inline(std::string_view text) {
  if (text.size() > 12) return 0;
  std::uint64_t value = 0;
  for (std::size_t i = text.size(); i-- > 0;) {
    const std::uint64_t code = pico_detail::char_code(text[i]);
    if (code == 0) return 0;
    value = (value << 5) | code;
  }
  return value | kInlineBit;
}

constexpr std::uint64_t PicoStr::find_builtin(std::string_view text) {
  std::size_t lo = 0, hi = kBuiltinCount;
  while (lo < hi) {
    const std::size_t mid = (lo + hi) / 2;
    const auto cmp = pico_detail::kBuiltin[mid].compare(text);
    if (cmp == 0) return mid + 1;
    if (cmp < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  return 0;
}

constexpr PicoStr PicoStr::constant(std::string_view text) {
  if (const auto v = encode_inline(text)) return PicoStr(v);
  if (const auto k = find_builtin(text)) return PicoStr(k);
  return intern(text);
}

}  // namespace morvane::utils
