#pragma once
// What a citation asks of the style: the kind of citation, and its constructor and set
// rule, which load a named style at once.

#include <cstdint>
#include <string>

#include "morvane/library/diag.hpp"
#include "morvane/library/foundations/args.hpp"
#include "morvane/library/foundations/cast.hpp"
#include "morvane/library/foundations/content.hpp"
#include "morvane/library/foundations/styles.hpp"
#include "morvane/library/model/bibliography/style.hpp"

namespace morvane::library {

enum class CitationForm : std::uint8_t { Normal, Prose, Full, Author, Year };

template <>
struct Cast<CitationForm> {
  static Value into(CitationForm f);
  static bool castable(const Value& v);
  static HintedStrResult<CitationForm> from(const Value& v);
  static CastInfo info();
};
inline void hash_value(utils::StableHasher& h, CitationForm f) {
  h.write_u8(static_cast<std::uint8_t>(f));
}
void debug_value(std::string& out, CitationForm f);

class Engine;
SourceResult<Content> cite_construct(Engine& engine, Args& args);
SourceResult<Styles> cite_set(Engine& engine, Args& args);

}  // namespace morvane::library
