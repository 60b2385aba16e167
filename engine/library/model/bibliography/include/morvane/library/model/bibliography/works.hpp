#pragma once
// The rendered citations and bibliographies of a whole document. One generation assigns
// every citation to a bibliography, runs the citation style processor once per
// bibliography and converts its output into content; it is memoised, so all groups and
// bibliographies of one layout attempt share it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "morvane/csl/output.hpp"
#include "morvane/library/diag.hpp"
#include "morvane/library/engine.hpp"
#include "morvane/library/foundations/args.hpp"
#include "morvane/library/foundations/content.hpp"
#include "morvane/library/foundations/styles.hpp"
#include "morvane/library/introspection/convergence.hpp"
#include "morvane/library/introspection/element_index.hpp"
#include "morvane/library/text/lang.hpp"

namespace morvane::library {

struct RenderedEntry {
  // The entry's label column ("[1]"), which the show rule sets apart.
  std::optional<Content> prefix;
  Content reference;
  Location location;
};

struct RenderedBibliography {
  bool hanging_indent = false;
  std::vector<RenderedEntry> entries;
};

class Works {
 public:
  // Shared by every caller of one layout attempt.
  static SourceResult<std::shared_ptr<const Works>> generate(Engine& engine, Span span);

  SourceResult<Content> citation(Location group, Span span) const;
  SourceResult<std::shared_ptr<const RenderedBibliography>> bibliography(Location bib,
                                                                         Span span) const;

  // How many generations ran rather than being found in the memo, for tests.
  static std::size_t generations();

  std::unordered_map<Location, SourceResult<Content>, LocationKey> citations;
  std::unordered_map<Location, SourceResult<std::shared_ptr<const RenderedBibliography>>,
                     LocationKey>
      bibliographies;
};

// The record that the works were generated for a request at `span`: when the compile
// loop gives up, it tells whether the bibliographies and citations kept changing.
struct BibliographyIntrospection {
  using Answer = ValueList;
  static constexpr const char* kName = "BibliographyIntrospection";
  Span span = Span::detached();

  Answer introspect(Engine& engine, const memo::Tracked<Introspector>& i) const;
  SourceDiagnostic diagnose(const History<Answer>& history) const;
  static void hash_answer(utils::StableHasher& h, const Answer& a);
  void hash(utils::StableHasher& h) const { h.write_u64(span.into_raw()); }
  void debug(std::string& out) const {
    out += "BibliographyIntrospection(" + std::to_string(span.into_raw()) + ")";
  }
  friend bool operator==(const BibliographyIntrospection&,
                         const BibliographyIntrospection&) = default;
};

// The group's rendered content from the works of the current attempt.
SourceResult<Content> cite_group_realize(const Content& group, Engine& engine);
SourceResult<Content> cite_group_construct(Engine& engine, Args& args);

// The heading that opens a bibliography, or nothing when its title is none.
std::optional<Content> bibliography_realize_title(const Content& bib, const StyleChain& styles);

// Turning the processor's output into content. The callbacks take a citation item's
// number: its supplement, and the place of its bibliography entry.
struct CslRenderer {
  Engine* engine = nullptr;
  Span span = Span::detached();
  std::function<std::optional<Content>(std::uint32_t)> supplement;
  std::function<std::optional<Location>(std::uint32_t)> link;
};

// `prefix`, when given, collects the parts a style puts in the left margin. `trim`
// drops the leading white space of the first text.
StrResult<Content> show_elem_children(const CslRenderer& r, const std::vector<csl::Piece>& pieces,
                                      std::optional<Content>* prefix, bool trim);
StrResult<Content> show_elem_child(const CslRenderer& r, const csl::Piece& piece,
                                   std::optional<Content>* prefix, bool trim);
Content show_formatted(Span span, std::string_view text, const csl::Formatting& f, bool trim);
Content show_with_formatting(Content body, const csl::Formatting& f);
// "en", "de-CH": the processor's locale code.
std::string csl_locale(text::Lang lang, std::optional<text::Region> region);

}  // namespace morvane::library
