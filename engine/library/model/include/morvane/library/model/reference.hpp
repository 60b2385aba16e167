#pragma once
// References: what a reference shows (the number or the page of its target), and the
// realization that turns one into a link, a citation or a footnote marker.

#include <cstdint>

#include "morvane/library/foundations/cast.hpp"
#include "morvane/library/foundations/content.hpp"
#include "morvane/library/foundations/locatable.hpp"
#include "morvane/library/foundations/show_caps.hpp"
#include "morvane/library/foundations/styles.hpp"
#include "morvane/library/model/supplement.hpp"

namespace morvane::library {

class Engine;
struct RefElem;

enum class RefForm : std::uint8_t { Normal, Page };

template <>
struct Cast<RefForm> {
  static Value into(RefForm f);
  static bool castable(const Value& v);
  static HintedStrResult<RefForm> from(const Value& v);
  static CastInfo info();
};
inline void hash_value(utils::StableHasher& h, RefForm f) {
  h.write_u8(static_cast<std::uint8_t>(f));
}
void debug_value(std::string& out, RefForm f);

// The cite element a reference stands for: its target as the key, and its supplement
// only when that is content.
Content ref_to_citation(const RefElem& ref, const StyleChain& styles);

// Whether a bibliography of the document holds the key (asked of the introspector, the
// question recorded at `span`).
bool bibliography_has(Engine& engine, LabelValue key, Span span);

// The reference as a link to its target's number or page, a citation, or a footnote
// marker; every failure is one error at the reference's span.
SourceResult<Content> ref_realize(const Content& elem, Engine& engine, const StyleChain& styles);

template <>
const Synthesize& capability_of<Synthesize, RefElem>();
template <>
const Locatable& capability_of<Locatable, RefElem>();
template <>
const Tagged& capability_of<Tagged, RefElem>();

}  // namespace morvane::library
