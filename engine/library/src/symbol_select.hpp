#pragma once
// Choosing a symbol's variant for the modifiers applied so far.

#include <optional>
#include <string_view>
#include <vector>

#include "morvane/library/foundations/value.hpp"

namespace morvane::library::symbol_select {

struct VariantView {
  std::string_view modifiers;
  std::string_view value;
  const char* deprecation;
};

// The symbol's variants in list order; a single text is one variant without modifiers.
std::vector<VariantView> variants(const Symbol& s);

// The applied modifiers once, sorted, for repeated membership tests.
class Applied {
 public:
  explicit Applied(std::string_view modifiers);
  bool empty() const { return distinct_.empty(); }
  bool has(std::string_view piece) const;
  // Whether a variant holds every applied modifier (a variant without modifiers only
  // while none is applied).
  bool admits(std::string_view variant_modifiers) const;

 private:
  std::vector<std::string_view> distinct_;
};

// The candidate with the most of its own modifiers applied, then the fewest modifiers,
// then the earliest; none when no variant holds every applied modifier.
std::optional<std::size_t> best_variant(const std::vector<VariantView>& vs,
                                        std::string_view applied);

}  // namespace morvane::library::symbol_select

namespace morvane::library::symbol_select {

// The data equality compares: the representation, every variant, the applied modifiers
// and whether the deprecation was reported.
template <class H>
void feed(H& h, const Symbol& s) {
  if (s.single != nullptr) {
    h.write_isize(0);
    h.write_str(s.single);
    return;
  }
  h.write_isize(s.modified ? 2 : 1);
  const bool runtime = s.modified && !s.modified->owned.empty();
  if (s.modified) h.write_u8(runtime ? 1 : 0);
  const auto vs = variants(s);
  h.write_usize(vs.size());
  for (const auto& v : vs) {
    h.write_str(v.modifiers);
    h.write_str(v.value);
    h.write_u8(v.deprecation != nullptr ? 1 : 0);
    if (v.deprecation != nullptr) h.write_str(v.deprecation);
  }
  if (s.modified) {
    h.write_str(s.modified->modifiers);
    h.write_u8(s.modified->deprecation_reported ? 1 : 0);
  }
}

}  // namespace morvane::library::symbol_select
