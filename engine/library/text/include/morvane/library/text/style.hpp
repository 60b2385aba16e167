#pragma once
// What shaping and layout read of the text element's properties in a style chain: the
// families to try, the face variant after strong and emphasis, the text size, the
// direction, the locale, the shaper's language and the OpenType feature list.

#include <memory>
#include <string>
#include <vector>

#include "morvane/library/foundations/styles.hpp"
#include "morvane/library/layout/abs.hpp"
#include "morvane/library/layout/dir.hpp"
#include "morvane/library/text/family.hpp"
#include "morvane/library/text/features.hpp"
#include "morvane/library/text/info.hpp"
#include "morvane/library/text/lang.hpp"
#include "morvane/library/text/props.hpp"

struct hb_language_impl_t;

namespace morvane::library::text {

// The last-resort families, after the chain's own unless `fallback` is off.
const std::vector<FontFamily>& fallback_families();
// The chain's font list, then the fallback families; a family may come twice.
std::vector<FontFamily> families(const StyleChain& styles);

// The same families read in place: shaping asks for them for every run of text, and a
// copy costs an allocation a name. The list is copied only where a rule stored it as a
// script value.
class FamilyList {
 public:
  FamilyList() = default;
  explicit FamilyList(const StyleChain& styles);
  std::size_t size() const { return primary_size() + (fallback_ ? fallback_->size() : 0); }
  const FontFamily& operator[](std::size_t i) const {
    const std::size_t n = primary_size();
    return i < n ? list_->families[i] : (*fallback_)[i - n];
  }

 private:
  std::size_t primary_size() const { return list_ != nullptr ? list_->families.size() : 0; }
  const FontList* list_ = nullptr;
  std::unique_ptr<FontList> owned_;
  const std::vector<FontFamily>* fallback_ = nullptr;  // the fallback list, when it applies
};

// Style, weight and stretch with every weight delta added and the italic toggles applied.
FaceVariant variant(const StyleChain& styles);

// A size against the chain: em parts times the chain's text size, scaled in math scripts.
Abs resolve(TextSize size, const StyleChain& styles);
// The text size every em length of the chain resolves against.
Abs text_size(const StyleChain& styles);
// An em length at the chain's text size.
inline Abs resolve_em(Em em, const StyleChain& styles) {
  return em.resolve([&] { return text_size(styles); });
}
inline Abs resolve_length(Length l, const StyleChain& styles) {
  return library::resolve(l, [&] { return text_size(styles); });
}

// A set direction as it is; auto as the language's direction.
Dir resolve(TextDir dir, const StyleChain& styles);
Dir text_dir(const StyleChain& styles);

Locale locale_in(const StyleChain& styles);
// The shaper's language for the chain's locale ("pt-BR").
const hb_language_impl_t* language(const StyleChain& styles);
// That language as the shaper writes it ("pt-br").
std::string language_name(const StyleChain& styles);

// The feature records the shaper applies to text under the chain.
std::vector<Feature> features(const StyleChain& styles);

}  // namespace morvane::library::text
