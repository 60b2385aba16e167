#pragma once
// What the bibliography element holds beyond plain values: its sources as given together
// with the entries decoded from them, and its constructor and set rule, which load the
// sources and the style as soon as they are named.

#include <memory>
#include <string>
#include <vector>

#include "morvane/library/diag.hpp"
#include "morvane/library/foundations/args.hpp"
#include "morvane/library/foundations/content.hpp"
#include "morvane/library/foundations/locatable.hpp"
#include "morvane/library/foundations/styles.hpp"
#include "morvane/library/loading/data_source.hpp"
#include "morvane/library/model/bibliography/sources.hpp"
#include "morvane/library/model/bibliography/style.hpp"

namespace morvane::library {

struct BibliographySources {
  std::vector<DataSource> sources;
  std::shared_ptr<const Bibliography> bibliography;
};
bool operator==(const BibliographySources& a, const BibliographySources& b);

template <>
struct Cast<BibliographySources> {
  // Always an array, one value per source as it was given.
  static Value into(const BibliographySources& s);
  static bool castable(const Value& v);
  // Sources are read by the constructor; a bare value cannot stand for them.
  static HintedStrResult<BibliographySources> from(const Value& v);
  static CastInfo info();
};
void hash_value(utils::StableHasher& h, const BibliographySources& s);
namespace gen {
void debug_value(std::string& out, const BibliographySources& s);
}  // namespace gen

// The target field is auto or a selector; the tables' templates reach the selector's
// debug form through argument lookup.
inline void debug_value(std::string& out, const LocatableSelector& s) { s.debug(out); }

class Engine;
SourceResult<Content> bibliography_construct(Engine& engine, Args& args);
SourceResult<Styles> bibliography_set(Engine& engine, Args& args);

}  // namespace morvane::library
