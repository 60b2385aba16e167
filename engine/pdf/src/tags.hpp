#pragma once
// The structure tree, built while the pages are converted: tagged elements open and
// close structure elements at their start and end markers, artifacts mark what is not
// content, and all drawn content joins the innermost open element.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "morvane/library/diag.hpp"
#include "morvane/library/layout/frame.hpp"
#include "morvane/library/layout/grid_resolve.hpp"
#include "morvane/library/model/table.hpp"
#include "morvane/library/text/metrics.hpp"
#include "morvane/pdfwriter/pdfwriter.hpp"

namespace morvane::pdf {

class TagBuilder {
 public:
  // What a part of a list item is, for the list that gathers it when it ends.
  enum class Piece : std::uint8_t { None, Label, Body, TermLabel, TermBody, BibEntry };
  // Whether an element may be ended and continued where markers do not nest (a strong
  // emphasis running over a paragraph break), and how strongly it binds (less: stronger).
  enum class Break : std::uint8_t { Never, ExceptUa, Always };

  // With the checks of PDF/UA-1, whose violations `finish` reports.
  // `standards` names the selected standards in the messages of the structure checks.
  explicit TagBuilder(bool ua1 = false, std::string standards = "PDF/UA-1")
      : ua1_(ua1), standards_(std::move(standards)) {}
  void start(const library::TagItem& tag);
  void end(const library::TagItem& tag);
  // Whether content drawn now is an artifact.
  bool in_artifact() const { return artifacts_ > 0; }
  // What the artifact drawn into now is: the outermost open artifact decides.
  pdfw::Surface::ArtifactType artifact_type() const {
    return open_artifacts_.empty() ? pdfw::Surface::ArtifactType::Unspecified
                                   : open_artifacts_.front().type;
  }
  // Content that is never part of the tree (a tiling's cell): artifacts until left.
  void enter_artifact() {
    ++artifacts_;
    open_artifacts_.push_back({0, pdfw::Surface::ArtifactType::Unspecified});
  }
  void leave_artifact() {
    if (artifacts_ > 0) --artifacts_;
    for (std::size_t i = open_artifacts_.size(); i > 0; --i)
      if (open_artifacts_[i - 1].serial == 0) {
        open_artifacts_.erase(open_artifacts_.begin() + static_cast<std::ptrdiff_t>(i - 1));
        break;
      }
  }
  // The language of the document where it set one; elements in another get their own.
  void set_document_language(std::optional<std::string> lang) { doc_lang_ = std::move(lang); }
  // Text in `locale` (an RFC 3066 tag) is drawn now: the first language its element meets
  // becomes the element's; the language the text's span must carry itself, if any.
  std::optional<std::string> content_language(std::optional<std::string> locale);
  // The content drawn now belongs to the innermost open element (a block span of its own
  // when none is open). Text (drawn at `text_size` points, in a font of `metrics`) under a
  // sub- or superscript, a highlight or a line decoration goes into a span that carries
  // them, one span for a run of equal ones.
  void add_content(std::size_t id, std::optional<float> text_size = std::nullopt,
                   const library::text::FontMetrics* metrics = nullptr);
  // The content of a frame group that names `parent` as its logical parent (a float laid
  // out away from its anchor) is read where that element stands when it is one that
  // gathers such content; elsewhere (a table cell's piece on a later page) where it is
  // drawn. Returns what `leave_logical_child` takes back; none inside an artifact.
  std::optional<std::size_t> enter_logical_child(const library::Location& parent);
  void leave_logical_child(std::size_t holder);
  // PDF/UA-1 readers are told where tables, figures and formulas stand: text drawn now
  // covers `rect` (left, bottom, right, top in the page's own coordinates) on `page`.
  bool wants_boxes() const { return ua1_; }
  void extend_box(std::size_t page, const pdfw::Rect& rect);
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
    Break brk = Break::Always;
    std::uint8_t prio = 2;
    library::Span span = library::Span::detached();
    // A node of no role of its own, read as what it holds: the place of an element that
    // gathers content laid out elsewhere, or the content of such a frame group. A holder
    // of a frame group (`framed`) ends with the group, not at a marker.
    bool holder = false;
    bool framed = false;
    bool figure = false;  // a figure element, whose tag depends on what it holds
    std::optional<std::size_t> box = std::nullopt;  // its entry in `boxes_`
    // A part of a list item, attached when it ends: to `owner`, the list (or, for a term
    // list's label, the item body that holds it).
    Piece piece = Piece::None;
    std::optional<std::size_t> owner = std::nullopt;
    // A table: its entry in `tables_`, whose structure is built when it ends.
    std::optional<std::size_t> table = std::nullopt;
    // A grid: its entry in `grids_`, whose cells are placed when it ends.
    std::optional<std::size_t> grid = std::nullopt;
    // A highlight or a line decoration over the text inside (no element otherwise).
    std::optional<library::Content> text_attr = std::nullopt;
    // Strong or emphasised text inside.
    enum class Style : std::uint8_t { None, Strong, Emph } style = Style::None;
    bool styles_text() const { return text_attr.has_value() || style != Style::None; }
    // An artifact's kind, and the number that finds it among the open ones.
    pdfw::Surface::ArtifactType artifact_type = pdfw::Surface::ArtifactType::Unspecified;
    std::uint32_t artifact_serial = 0;
  };
  // An open artifact, in the order they were opened (a tiling's cell has serial 0).
  struct OpenArtifact {
    std::uint32_t serial = 0;
    pdfw::Surface::ArtifactType type = pdfw::Surface::ArtifactType::Unspecified;
  };
  void push_artifact(const Open& o);
  void pop_artifact(const Open& o);
  struct CellInfo {
    std::size_t node = 0;
    std::uint64_t x = 0, y = 0, colspan = 1, rowspan = 1;
    library::TableCellKind kind{};
  };
  struct TableState {
    std::size_t node = 0;
    std::uint32_t id = 0;  // 1 for the document's first table
    std::vector<CellInfo> cells;
    std::shared_ptr<const library::CellGrid> grid = nullptr;  // as laid out, when known
  };
  void build_table(TableState& t);
  struct GridCellInfo {
    std::size_t node = 0;
    std::uint64_t x = 0, y = 0;
  };
  struct GridState {
    std::size_t node = 0;
    std::vector<GridCellInfo> cells;
  };
  void place_grid_cells(GridState& g);
  // The borders of the cells (w x h positions) and of the table, from its laid-out grid.
  void table_borders(const TableState& t, std::uint64_t w, std::uint64_t h);
  // One per list element: the item whose label came and whose body has not.
  struct ListState {
    std::size_t list = 0;
    std::optional<std::size_t> open_item = std::nullopt;
  };
  std::size_t add_node(std::string role, library::Span span = library::Span::detached());
  void append(std::size_t parent, std::size_t node);
  ListState& list_state(std::size_t list);
  void push_label(std::size_t list, std::size_t label);
  std::size_t ensure_within_item(std::size_t list);
  void push_body(std::size_t list, std::size_t body);
  void push_bib_entry(std::size_t list, std::size_t entry);
  // The innermost open element that structures what it holds (paragraphs and text
  // spans are looked through).
  std::optional<std::size_t> governing() const;
  // The PDF/UA-1 rules of which children an element may hold; they only report.
  void validate_children(std::size_t parent);
  // Heading levels before each element, the children's rules after them, in reading order.
  void check_tree();
  // Below an element with an alternative text only links (and the spans that say how
  // text reads) remain elements; everything else gives its content to its parent.
  void flatten_described();
  std::optional<std::size_t> current() const;
  std::size_t content_node();
  void resolve_languages();
  void place_inline_in_groups();
  // Content directly in an element that only groups blocks, in block spans of its own.
  void wrap_loose_content();
  void close(const Open& o);
  // Mis-nested end markers: the element ends here, and the elements opened inside it
  // go on in continuations beside it, or it goes on inside each of them.
  void end_misnested(std::size_t outer);
  void split_inner(std::size_t outer);
  void split_outer(std::size_t outer);
  void reopen(const Open& o);
  void reindex_attrs();
  // The node that carries the figure's own tag afterwards.
  std::size_t finish_figure(std::size_t figure);
  void apply_box(std::size_t node, std::size_t box);
  std::size_t open_holder(library::Span span, const library::Location& location, bool framed,
                          std::optional<library::Location> child_of);
  // The holders of content laid out away from its element, moved under it; then every
  // holder replaced by what it holds.
  void place_logical_children();
  void splice_holders();

  // The span the last text went into and under which element; its attributes are those
  // of `inner`, the one of the run's elements its text goes in (`node` the outermost).
  struct AttrSpan {
    std::size_t parent = 0, node = 0, inner = 0;
    bool strong = false, emph = false;
  };
  std::optional<AttrSpan> last_span_;
  std::vector<std::size_t> attr_opens_;            // the entries of `open_` with a text attribute
  std::size_t strong_opens_ = 0, emph_opens_ = 0;  // of them, strong and emphasis
  std::vector<pdfw::TagAttr> text_attrs(float size, const library::text::FontMetrics* metrics,
                                        std::optional<library::Span>& refused_at);

  pdfw::TagTree tree_;
  std::vector<Open> open_;
  std::size_t artifacts_ = 0;
  std::vector<OpenArtifact> open_artifacts_;
  std::uint32_t next_artifact_serial_ = 1;
  std::optional<std::size_t> loose_;  // the root's block span for content outside elements
  std::vector<library::Span> spans_;  // per node, where its element was written
  // Per node: left out when it holds nothing (paragraphs, text styles, continuations);
  // any other element is said even when empty (a table cell of no text).
  std::vector<bool> weak_;
  std::vector<bool> run_;             // per node: a span of text attributes (`add_content`)
  std::vector<std::uint16_t> level_;  // per node: a heading's level, 0 for other elements
  // Per node: inside an alternative text, which says it all: no element of its own.
  std::vector<bool> described_;
  // Images and equations without alternative text, which PDF/UA-1 refuses if read.
  std::vector<std::size_t> missing_alt_;
  std::vector<std::optional<std::string>> lang_;  // per node: the first language met in it
  std::optional<std::string> doc_lang_;
  std::vector<ListState> lists_;
  std::vector<TableState> tables_;  // the tables open now
  std::vector<GridState> grids_;    // the grids open now
  std::uint32_t table_count_ = 0;
  std::vector<std::pair<std::size_t, std::size_t>> term_labels_;  // (item body, its label)
  bool ua1_ = false;
  std::string standards_;
  std::uint16_t last_heading_ = 0;
  library::Diagnostics errors_;
  // The first structure that cannot be repaired; it alone stops the export.
  std::optional<library::SourceDiagnostic> fatal_;
  std::size_t starts_ = 0, continued_ = 0;
  struct LogicalParent {
    std::optional<std::size_t> node;  // none: opened inside an artifact
    bool multiple = false;            // its location was opened more than once
  };
  struct LocKey {
    std::size_t operator()(const library::Location& l) const {
      return static_cast<std::size_t>(l.v.lo ^ (l.v.hi * 0x9e3779b97f4a7c15ULL));
    }
  };
  std::unordered_map<library::Location, LogicalParent, LocKey> parents_;
  struct LogicalChild {
    library::Location parent;
    std::size_t holder = 0;
    std::optional<std::size_t> visual;  // the node it was drawn in; none: the root
    library::Span span = library::Span::detached();
  };
  std::vector<LogicalChild> children_;
  std::unordered_map<std::size_t, std::vector<std::size_t>> captions_;  // per figure node
  struct Box {
    std::optional<std::size_t> page;
    bool pages = false;  // met on more than one page: no box
    pdfw::Rect rect{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                    -std::numeric_limits<float>::infinity(),
                    -std::numeric_limits<float>::infinity()};
  };
  std::vector<Box> boxes_;
  // Per outline node, the TOCs its entries nest in now, outermost first.
  std::unordered_map<std::size_t, std::vector<std::size_t>> outlines_;
  // Per logical parent, the elements left open at the end of one of its pieces.
  std::unordered_map<library::Location, std::vector<Open>, LocKey> unfinished_;
};

}  // namespace morvane::pdf
