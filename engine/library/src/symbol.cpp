// Variant selection, modifier application, equality and repr of symbol values.

#include "morvane/library/foundations/symbol.hpp"

#include <algorithm>

#include "foundations.hpp"
#include "morvane/library/foundations/repr.hpp"
#include "symbol_select.hpp"
#include "morvane/utils/utf8.hpp"

namespace morvane::library {
namespace symbol_select {

std::vector<VariantView> variants(const Symbol& s) {
  std::vector<VariantView> out;
  // A single-text symbol is shown as one variant without modifiers, so callers need no case of
  // their own for it.
  if (s.single != nullptr) {
    out.push_back({{}, s.single, nullptr});
    return out;
  }
  const std::span<const symbols::Variant> list = s.modified ? s.modified->list : s.list;
  // Owned variants take precedence over the static list. The order is kept in both cases, and
  // best_variant relies on it to settle ties.
  if (s.modified && !s.modified->owned.empty()) {
    out.reserve(s.modified->owned.size());
    for (const auto& v : s.modified->owned) out.push_back({v.modifiers, v.value, v.deprecation});
  } else {
    out.reserve(list.size());
    for (const auto& v : list) out.push_back({v.modifiers, v.value, v.deprecation});
  }
  return out;
}

Applied::Applied(std::string_view modifiers) {
  for (std::string_view piece : symbols::ModifierSet(modifiers)) distinct_.push_back(piece);
  // Sorting has to come first: unique drops only neighbouring duplicates, and has() is a binary
  // search. The pieces b, a, b end up as a, b.
  std::sort(distinct_.begin(), distinct_.end());
  distinct_.erase(std::unique(distinct_.begin(), distinct_.end()), distinct_.end());
}

bool Applied::has(std::string_view piece) const {
  return std::binary_search(distinct_.begin(), distinct_.end(), piece);
}

namespace {
// The variant's pieces, sorted into `scratch`, so that each applied one is a binary search:
// a long list of applied modifiers against a long runtime modifier text stays n log n.
void sorted_pieces(std::string_view modifiers, std::vector<std::string_view>& scratch) {
  // Clearing keeps the capacity, so best_variant can reuse one buffer for all variants.
  scratch.clear();
  for (std::string_view piece : symbols::ModifierSet(modifiers)) scratch.push_back(piece);
  std::sort(scratch.begin(), scratch.end());
}

bool admits_sorted(const Applied& applied, const std::vector<std::string_view>& distinct_applied,
                   const std::vector<std::string_view>& own) {
  // With nothing applied every variant qualifies, even one without modifiers; otherwise a variant
  // must contain each applied piece, and extra pieces of its own do no harm. The own list must be
  // sorted.
  if (applied.empty()) return true;
  if (own.empty()) return false;
  for (std::string_view a : distinct_applied) {
    if (!std::binary_search(own.begin(), own.end(), a)) return false;
  }
  return true;
}
}  // namespace

bool Applied::admits(std::string_view variant_modifiers) const {
  std::vector<std::string_view> own;
  sorted_pieces(variant_modifiers, own);
  return admits_sorted(*this, distinct_, own);
}

// Picks the admitted variant with the most hits, then the one with the fewest pieces. With a
// applied to the variants {a, b, c}, {a, b} and {b}, the last is refused, the first two tie at one
// hit, and {a, b} wins at index 1.
std::optional<std::size_t> best_variant(const std::vector<VariantView>& vs,
                                        std::string_view applied_text) {
  const Applied applied(applied_text);
  std::vector<std::string_view> distinct;
  for (std::string_view piece : symbols::ModifierSet(applied_text)) distinct.push_back(piece);
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());

  std::optional<std::size_t> best;
  std::size_t best_hits = 0, best_count = 0;
  std::vector<std::string_view> own;
  for (std::size_t i = 0; i < vs.size(); ++i) {
    sorted_pieces(vs[i].modifiers, own);
    if (!admits_sorted(applied, distinct, own)) continue;
    std::size_t hits = 0;
    for (std::string_view piece : own) hits += applied.has(piece) ? 1 : 0;
    // Both comparisons are strict, so on a full tie the earlier variant stays. With nothing
    // applied all hits are 0 and the variant with the fewest pieces is chosen.
    if (!best || hits > best_hits || (hits == best_hits && own.size() < best_count)) {
      best = i;
      best_hits = hits;
      best_count = own.size();
    }
  }
  return best;
}

}  // namespace symbol_select

namespace {
using utils::append_utf8;
// The view points into the symbol's shared record, so it must not be used after that record is
// gone.
std::string_view applied_of(const Symbol& s) {
  return s.modified ? std::string_view(s.modified->modifiers) : std::string_view();
}
}  // namespace

std::string_view symbol_get(const Symbol& s) {
  if (s.single != nullptr) return s.single;
  const auto vs = symbol_select::variants(s);
  if (auto i = symbol_select::best_variant(vs, applied_of(s))) return vs[*i].value;
  return {};  // unreachable: construction and modifiers keep a candidate
}

// Works on a fresh record, so the given symbol and its other copies never change, not even when
// the modifier is refused. A single-text symbol has no variants to choose from and refuses every
// modifier.
StrResult<Symbol> symbol_modified(const Symbol& s, std::string_view modifier, WarningSink& sink) {
  if (s.single != nullptr) return std::unexpected(SharedString("unknown symbol modifier"));
  auto record = std::make_shared<ModifiedSymbol>();
  if (s.modified) {
    *record = *s.modified;  // the variants are shared, only the applied text is copied
  } else {
    record->list = s.list;
  }
  // The new modifier joins those applied before, and the choice is made against the whole set. A
  // modifier that some variant has is still refused if no variant combines it with the earlier
  // ones.
  symbols::ModifierSet::append(record->modifiers, modifier);
  Symbol probe;
  probe.modified = record;
  const auto vs = symbol_select::variants(probe);
  const auto best = symbol_select::best_variant(vs, record->modifiers);
  if (!best) return std::unexpected(SharedString("unknown symbol modifier"));
  // The flag travels with the copied record, so further modifiers on the result do not warn again.
  // It is set through the record that probe already shares, so the returned symbol carries it.
  if (vs[*best].deprecation != nullptr && !record->deprecation_reported) {
    record->deprecation_reported = true;
    sink.emit(HintedString(vs[*best].deprecation));
  }
  return probe;
}

Content symbol_elem_packed(std::string_view text) {
  return Content::make(SymbolElem{Str{SharedString(text)}});
}

Content symbol_elem_packed(char32_t c) {
  std::string text;
  append_utf8(text, c);
  return symbol_elem_packed(text);
}

Symbol symbol_runtime_char(char32_t c) {
  auto record = std::make_shared<ModifiedSymbol>();
  std::string text;
  append_utf8(text, c);
  // The text is made at run time, so the record has to own it. A non-empty owned list is also what
  // makes variants() read from here and not from the static list.
  record->owned = {SymbolVariant{"", std::move(text), nullptr}};
  Symbol out;
  out.modified = std::move(record);
  return out;
}

// Only the pointer is kept, so the text must outlive the symbol and its copies. It must not be
// null, since null is how the other functions recognise a symbol that is not a single text.
Symbol symbol_single(const char* text) {
  Symbol out;
  out.single = text;
  return out;
}

// The symbol refers to the variants without copying them, so the array must live as long as any
// symbol made from it.
Symbol symbol_static(std::span<const symbols::Variant> list) {
  Symbol out;
  out.list = list;
  return out;
}

// Lists only the variants that can still be reached, each with the modifiers not yet applied.
// After a is applied, a variant {a, b} is shown as a pair of "b" and its value, and the variant
// {a} as its bare value.
std::string symbol_repr(const Symbol& s) {
  if (s.single != nullptr) return "symbol(" + repr_str(s.single) + ")";
  const std::string_view applied_text = applied_of(s);
  const symbol_select::Applied applied(applied_text);
  std::vector<std::string> items;
  for (const auto& v : symbol_select::variants(s)) {
    if (!applied.admits(v.modifiers)) continue;
    std::string rest;
    for (std::string_view piece : symbols::ModifierSet(v.modifiers)) {
      if (!applied.has(piece)) symbols::ModifierSet::append(rest, piece);
    }
    if (rest.empty()) {
      items.push_back(repr_str(v.value));
    } else {
      items.push_back("(" + repr_str(rest) + ", " + repr_str(v.value) + ")");
    }
  }
  return "symbol" + pretty_array_like(items, false);
}

namespace {
bool same_deprecation(const char* a, const char* b) {
  // Null equals only null, and it must be ruled out before the texts are compared, as a string
  // view cannot be built from a null pointer.
  if (a == nullptr || b == nullptr) return a == b;
  return std::string_view(a) == std::string_view(b);
}
bool same_static(std::span<const symbols::Variant> a, std::span<const symbols::Variant> b) {
  // Symbols made from the same array are settled here without looking at the variants. Separate
  // arrays are equal if their variants match in order.
  if (a.data() == b.data() && a.size() == b.size()) return true;
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const symbols::Variant& x, const symbols::Variant& y) {
                      return x.modifiers == y.modifiers && x.value == y.value &&
                             same_deprecation(x.deprecation, y.deprecation);
                    });
}
}  // namespace

bool symbol_equal(const Symbol& a, const Symbol& b) {
  // The kinds are 0 for a single text, 1 for a plain list and 2 for a modified record. Symbols of
  // different kinds are unequal even when they display the same text.
  const int ka = a.single != nullptr ? 0 : a.modified ? 2 : 1;
  const int kb = b.single != nullptr ? 0 : b.modified ? 2 : 1;
  if (ka != kb) return false;
  if (ka == 0) return std::string_view(a.single) == std::string_view(b.single);
  if (ka == 1) return same_static(a.list, b.list);
  const ModifiedSymbol &p = *a.modified, &q = *b.modified;
  if (&p == &q) return true;
  // The applied modifiers are compared as text, and whether a deprecation was already reported
  // counts as well.
  if (p.deprecation_reported != q.deprecation_reported || p.modifiers != q.modifiers) return false;
  // A record with its own variants never equals one that uses a static list, so below this line
  // both sides draw on the same kind of storage.
  if (p.owned.empty() != q.owned.empty()) return false;
  if (p.owned.empty()) return same_static(p.list, q.list);
  return std::equal(p.owned.begin(), p.owned.end(), q.owned.begin(), q.owned.end(),
                    [](const SymbolVariant& x, const SymbolVariant& y) {
                      return x.modifiers == y.modifiers && x.value == y.value &&
                             same_deprecation(x.deprecation, y.deprecation);
                    });
}

}  // namespace morvane::library
