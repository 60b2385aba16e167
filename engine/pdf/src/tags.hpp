#pragma once
// The structure tree, built while the pages are converted: tagged elements open and
// close structure elements at their start and end markers, artifacts mark what is not
// content, and all drawn content joins the innermost open element.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "morvane/library/diag.hpp"
#include "morvane/library/layout/frame.hpp"
#include "morvane/pdfwriter/pdfwriter.hpp"

namespace morvane::pdf {

class TagBuilder {
 public:
  // With the checks of PDF/UA-1, whose violations `finish` reports.
  // `standards` names the selected standards in the messages of the structure checks.
  explicit TagBuilder(bool ua1 = false, std::string standards = "PDF/UA-1")
      : ua1_(ua1), standards_(std::move(standards)) {}
  void start(const library::TagItem& tag);
  void end(const library::TagItem& tag);
  // Whether content drawn now is an artifact.
  bool in_artifact() const { return artifacts_ > 0; }
  // The content drawn now belongs to the innermost open element (a paragraph of its own
  // when none is open).
  void add_content(std::size_t id);
  // The innermost open link element, which a link annotation drawn now belongs to.
  std::optional<std::size_t> current_link() const;
  void add_annotation(std::size_t node, std::size_t id);
  // The alternative text of an element, which its annotations repeat.
  const std::optional<std::string>& alt_of(std::size_t node) const { return tree_.nodes[node].alt; }
  // The tree, or the violations met and the markers left open.
  library::SourceResult<pdfw::TagTree> finish() &&;

 private:
  struct Open {
    library::Location location;
    enum class Kind : std::uint8_t { Node, Artifact, Transparent } kind = Kind::Transparent;
    std::size_t node = 0;
    // A list item opened for its label or body, closed with its body.
    std::optional<std::size_t> item = std::nullopt;
    // A table: the row its last cell started, and that row's element.
    std::optional<std::uint64_t> row = std::nullopt;
    std::size_t row_node = 0;
  };
  std::size_t add_node(std::string role, library::Span span = library::Span::detached());
  // The PDF/UA-1 rules of which children an element may hold; they only report.
  void validate_children(std::size_t parent);
  void validate_tree();
  std::optional<std::size_t> current() const;
  // The item a label left open for its body.
  bool is_held(const Open& o) const;
  void close(const Open& o);

  pdfw::TagTree tree_;
  std::vector<Open> open_;
  std::size_t artifacts_ = 0;
  std::optional<std::size_t> loose_;  // the root's paragraph for content outside elements
  std::vector<library::Span> spans_;  // per node, where its element was written
  bool ua1_ = false;
  std::string standards_;
  std::uint64_t last_heading_ = 0;
  library::Diagnostics errors_;
};

}  // namespace morvane::pdf
