#include "tags.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "morvane/library/foundations/content_ops.hpp"
#include "morvane/library/foundations/context.hpp"
#include "morvane/library/foundations/styles.hpp"
#include "morvane/library/generated/emph.hpp"
#include "morvane/library/generated/enum.hpp"
#include "morvane/library/generated/figure.hpp"
#include "morvane/library/generated/footnote.hpp"
#include "morvane/library/generated/grid.hpp"
#include "morvane/library/generated/foundations.hpp"
#include "morvane/library/generated/heading.hpp"
#include "morvane/library/generated/image.hpp"
#include "morvane/library/generated/layout.hpp"
#include "morvane/library/generated/link.hpp"
#include "morvane/library/generated/list.hpp"
#include "morvane/library/generated/markup.hpp"
#include "morvane/library/generated/math.hpp"
#include "morvane/library/generated/outline.hpp"
#include "morvane/library/generated/par.hpp"
#include "morvane/library/generated/pdf.hpp"
#include "morvane/library/generated/quote.hpp"
#include "morvane/library/generated/raw.hpp"
#include "morvane/library/generated/strong.hpp"
#include "morvane/library/generated/table.hpp"
#include "morvane/library/generated/text.hpp"
#include "morvane/library/generated/title.hpp"
#include "morvane/library/generated/terms.hpp"
#include "morvane/library/model/heading.hpp"
#include "morvane/library/model/table.hpp"

namespace morvane::pdf {

using namespace std::literals;

namespace {

namespace lib = library;
using MK = lib::pdf::PdfMarkerTagKind::Kind;

using Piece = TagBuilder::Piece;

struct Role {
  std::optional<std::string> role;  // none: the element opens no structure element
  std::optional<std::string> alt = std::nullopt;
  std::optional<std::string> title = std::nullopt;
  bool artifact = false;
  pdfw::Surface::ArtifactType artifact_type = pdfw::Surface::ArtifactType::Unspecified;
  // Laid out as a block of its own, which readers of an inline kind cannot tell.
  bool block = false;
  Piece piece = Piece::None;
  Role() = default;
  Role(std::string r, std::optional<std::string> a = std::nullopt)  // NOLINT
      : role(std::move(r)), alt(std::move(a)) {}
  static Role artifact_(
      pdfw::Surface::ArtifactType type = pdfw::Surface::ArtifactType::Unspecified) {
    Role r;
    r.artifact = true;
    r.artifact_type = type;
    return r;
  }
  static Role piece_(std::string r, Piece p) {
    Role out(std::move(r));
    out.piece = p;
    return out;
  }
  Role placed(bool b) && {
    block = b;
    return std::move(*this);
  }
};

pdfw::Surface::ArtifactType artifact_type_of(lib::pdf::ArtifactKind kind) {
  using T = pdfw::Surface::ArtifactType;
  using K = lib::pdf::ArtifactKind;
  switch (kind) {
    case K::Header:
      return T::Header;
    case K::Footer:
      return T::Footer;
    case K::Watermark:
      return T::Watermark;
    case K::PageNumber:
      return T::PageNumber;
    case K::LineNumber:
      return T::LineNumber;
    case K::Redaction:
      return T::Redaction;
    case K::Bates:
      return T::Bates;
    case K::Page:
      return T::Page;
    case K::PaginationOther:
      return T::Pagination;
    case K::Layout:
      return T::Layout;
    case K::Background:
      return T::Background;
    case K::Other:
      break;
  }
  return T::Unspecified;
}

std::optional<std::string> text_of(const std::optional<lib::Str>& s) {
  if (!s) return std::nullopt;
  return std::string(s->text.view());
}

// The kinds of element the builder tells apart. A tag asks what its element is a few dozen
// times over, and most tags are of an element it treats like any other: its kind is
// found once, by the element's table.
enum class Kind : std::uint8_t {
  Other,
  ParElem,
  HeadingElem,
  ListElem,
  EnumElem,
  TermsElem,
  LinkMarker,
  FigureElem,
  FigureCaption,
  ImageElem,
  QuoteElem,
  EquationElem,
  RawElem,
  RawLine,
  TableElem,
  TableCell,
  FootnoteElem,
  FootnoteEntry,
  PlaceElem,
  TitleElem,
  GridElem,
  GridCell,
  OutlineEntry,
  ArtifactElem,
  RepeatElem,
  HideElem,
  PdfMarkerTag,
  SubElem,
  SuperElem,
  HighlightElem,
  UnderlineElem,
  OverlineElem,
  StrikeElem,
  StrongElem,
  EmphElem,
};

Kind kind_of(const lib::Content& e) {
  using Entry = std::pair<const lib::ContentVtable*, Kind>;
  static const std::vector<Entry> kinds = [] {
    std::vector<Entry> t{
        {&lib::ParElem::table(), Kind::ParElem},
        {&lib::HeadingElem::table(), Kind::HeadingElem},
        {&lib::ListElem::table(), Kind::ListElem},
        {&lib::EnumElem::table(), Kind::EnumElem},
        {&lib::TermsElem::table(), Kind::TermsElem},
        {&lib::LinkMarker::table(), Kind::LinkMarker},
        {&lib::FigureElem::table(), Kind::FigureElem},
        {&lib::FigureCaption::table(), Kind::FigureCaption},
        {&lib::ImageElem::table(), Kind::ImageElem},
        {&lib::QuoteElem::table(), Kind::QuoteElem},
        {&lib::EquationElem::table(), Kind::EquationElem},
        {&lib::RawElem::table(), Kind::RawElem},
        {&lib::RawLine::table(), Kind::RawLine},
        {&lib::TableElem::table(), Kind::TableElem},
        {&lib::TableCell::table(), Kind::TableCell},
        {&lib::FootnoteElem::table(), Kind::FootnoteElem},
        {&lib::FootnoteEntry::table(), Kind::FootnoteEntry},
        {&lib::PlaceElem::table(), Kind::PlaceElem},
        {&lib::TitleElem::table(), Kind::TitleElem},
        {&lib::GridElem::table(), Kind::GridElem},
        {&lib::GridCell::table(), Kind::GridCell},
        {&lib::OutlineEntry::table(), Kind::OutlineEntry},
        {&lib::pdf::ArtifactElem::table(), Kind::ArtifactElem},
        {&lib::RepeatElem::table(), Kind::RepeatElem},
        {&lib::HideElem::table(), Kind::HideElem},
        {&lib::pdf::PdfMarkerTag::table(), Kind::PdfMarkerTag},
        {&lib::SubElem::table(), Kind::SubElem},
        {&lib::SuperElem::table(), Kind::SuperElem},
        {&lib::HighlightElem::table(), Kind::HighlightElem},
        {&lib::UnderlineElem::table(), Kind::UnderlineElem},
        {&lib::OverlineElem::table(), Kind::OverlineElem},
        {&lib::StrikeElem::table(), Kind::StrikeElem},
        {&lib::StrongElem::table(), Kind::StrongElem},
        {&lib::EmphElem::table(), Kind::EmphElem},
    };
    std::sort(t.begin(), t.end(), [](const Entry& a, const Entry& b) {
      return std::less<const lib::ContentVtable*>()(a.first, b.first);
    });
    return t;
  }();
  const lib::ContentVtable* table = &e.elem().table();
  const auto it = std::lower_bound(kinds.begin(), kinds.end(), table,
                                   [](const Entry& a, const lib::ContentVtable* b) {
                                     return std::less<const lib::ContentVtable*>()(a.first, b);
                                   });
  return it != kinds.end() && it->first == table ? it->second : Kind::Other;
}

Role role_of(const lib::Content& e, Kind k) {
  const lib::StyleChain none;
  if (k == Kind::ParElem) return {"P"};
  if (k == Kind::HeadingElem) {
    const auto& heading = e.elem_data<lib::HeadingElem>();
    const auto level = lib::heading_resolve_level(heading, none);
    Role r("H" + std::to_string(std::clamp<std::uint64_t>(level, 1, 6)));
    // Readers announce a heading by its text, as it reads without its numbering.
    r.title = lib::plain_text(heading.body);
    return r;
  }
  if (k == Kind::ListElem || k == Kind::EnumElem || k == Kind::TermsElem) return {"L"};
  if (k == Kind::LinkMarker) return {"Link", text_of(e.elem_data<lib::LinkMarker>().get_alt(none))};
  if (k == Kind::FigureElem)
    return Role("Figure", text_of(e.elem_data<lib::FigureElem>().get_alt(none))).placed(true);
  if (k == Kind::FigureCaption) return {"Caption"};
  if (k == Kind::ImageElem)
    return Role("Figure", text_of(e.elem_data<lib::ImageElem>().get_alt(none))).placed(true);
  if (k == Kind::QuoteElem)
    return {e.elem_data<lib::QuoteElem>().get_block(none) ? "BlockQuote" : "Quote"};
  if (k == Kind::EquationElem) {
    const auto& eq = e.elem_data<lib::EquationElem>();
    return Role("Formula", text_of(eq.get_alt(none))).placed(eq.get_block(none));
  }
  if (k == Kind::RawElem) return Role("Code").placed(e.elem_data<lib::RawElem>().get_block(none));
  if (k == Kind::TableElem) return {"Table"};
  if (k == Kind::TableCell) {
    const auto& cell = e.elem_data<lib::TableCell>();
    // A header row repeated on a later page is an artifact of pagination.
    if (cell.is_repeated.value_or(false))
      return Role::artifact_(pdfw::Surface::ArtifactType::Pagination);
    const auto kind = cell.kind.value_or(lib::Smart<lib::TableCellKind>());
    const bool header =
        !kind.is_auto() && kind.custom_value().kind == lib::TableCellKind::Kind::Header;
    return {header ? "TH" : "TD"};
  }
  if (k == Kind::FootnoteEntry) return {"Note"};
  if (k == Kind::TitleElem) return {"Title"};
  if (k == Kind::GridElem) return {"Div"};
  if (k == Kind::GridCell) {
    if (e.elem_data<lib::GridCell>().is_repeated.value_or(false))
      return Role::artifact_(pdfw::Surface::ArtifactType::Pagination);
    return {"Div"};
  }
  // The outline's body alone is its TOC: its title is a heading read before it.
  if (k == Kind::OutlineEntry) return {"TOCI"};
  if (k == Kind::ArtifactElem)
    return Role::artifact_(artifact_type_of(
        e.elem_data<lib::pdf::ArtifactElem>().kind.value_or(lib::pdf::ArtifactKind::Other)));
  // A repeated fill (the dots leading to a page number) is layout, not text; hidden
  // content takes its place without being read.
  if (k == Kind::RepeatElem) return Role::artifact_(pdfw::Surface::ArtifactType::Layout);
  if (k == Kind::HideElem) return Role::artifact_();
  if (k == Kind::PdfMarkerTag) {
    switch (
        e.elem_data<lib::pdf::PdfMarkerTag>().kind.value_or(lib::pdf::PdfMarkerTagKind{}).kind) {
      case MK::ListItemLabel:
        return Role::piece_("Lbl", Piece::Label);
      case MK::TermsItemLabel:
        return Role::piece_("Lbl", Piece::TermLabel);
      case MK::Label:
        return {"Lbl"};
      case MK::ListItemBody:
        return Role::piece_("LBody", Piece::Body);
      case MK::TermsItemBody:
        return Role::piece_("LBody", Piece::TermBody);
      case MK::BibEntry:
        return Role::piece_("LBody", Piece::BibEntry);
      case MK::Bibliography:
        return {"L"};
      case MK::OutlineBody:
        return {"TOC"};
    }
  }
  return {};
}

// How an element's structure element may be split where markers do not nest: paragraphs
// bind most strongly, links and inline code may be split except under PDF/UA-1 (whose
// readers would announce two), text styles always.
std::pair<TagBuilder::Break, std::uint8_t> break_of(const Role& r, Kind k) {
  using B = TagBuilder::Break;
  if (r.artifact) return {B::Always, 1};
  if (!r.role) return {B::Always, 2};
  if (k == Kind::RawLine) return {B::Never, 0};
  const std::string& role = *r.role;
  if (role == "P"sv) return {B::ExceptUa, 0};
  if (role == "Strong"sv || role == "Em"sv) return {B::Always, 2};
  if (role == "Span"sv) return {B::Always, 1};
  if (role == "Link"sv || role == "Reference"sv) return {B::ExceptUa, 1};
  if (role == "Code"sv && k == Kind::RawElem && !r.block) return {B::ExceptUa, 1};
  return {B::Never, 0};
}

// Whether `role`, whose length is that of `name`, is `name`: the bytes compared in place.
template <std::size_t N>
bool same(std::string_view role, const char (&name)[N]) {
  return std::memcmp(role.data(), name, N - 1) == 0;
}

// The kinds read inline unless told otherwise. Asked of every node more than once as
// the tree is finished: told apart by length first.
bool inline_kind(std::string_view role) {
  switch (role.size()) {
    case 2:
      return same(role, "Em");
    case 4:
      return same(role, "Span") || same(role, "Note") || same(role, "Code") || same(role, "Link") ||
             same(role, "Form");
    case 5:
      return same(role, "Quote") || same(role, "Annot");
    case 6:
      return same(role, "Figure") || same(role, "Strong");
    case 7:
      return same(role, "Formula");
    case 8:
      return same(role, "BibEntry");
    case 9:
      return same(role, "Reference");
    default:
      return false;
  }
}

// The kinds that only group blocks; the document itself is one.
bool grouping_kind(std::string_view role) {
  switch (role.size()) {
    case 3:
      return same(role, "Art") || same(role, "Div") || same(role, "TOC");
    case 4:
      return same(role, "Part") || same(role, "Sect") || same(role, "TOCI");
    case 5:
      return same(role, "Index");
    case 7:
      return same(role, "Caption");
    case 9:
      return same(role, "NonStruct");
    case 10:
      return same(role, "BlockQuote");
    default:
      return false;
  }
}

void place_as_block(pdfw::TagNode& node) {
  const bool placed = std::any_of(node.attrs.begin(), node.attrs.end(), [](const pdfw::TagAttr& a) {
    return a.owner == pdfw::TagAttr::Owner::Layout && a.key == "Placement"sv;
  });
  if (placed) return;
  pdfw::TagAttr a;
  a.owner = pdfw::TagAttr::Owner::Layout;
  a.key = "Placement";
  a.name = "Block";
  node.attrs.push_back(std::move(a));
}

// Whether a context expression is anywhere in the content, its fields, arrays and
// dictionaries: its text is known only once it is shown.
bool holds_context(const lib::Content& c) {
  std::vector<lib::Value> pending;
  pending.emplace_back(c);
  while (!pending.empty()) {
    lib::Value v = std::move(pending.back());
    pending.pop_back();
    if (const lib::Content* node = v.get_if<lib::Content>()) {
      if (node->is<lib::ContextElem>()) return true;
      for (const lib::FieldVtable& f : node->elem().table().fields)
        if (auto field = f.get(*node)) pending.push_back(std::move(*field));
    } else if (const lib::Array* a = v.get_if<lib::Array>()) {
      for (const lib::Value& item : a->items) pending.push_back(item);
    } else if (const lib::Dict* d = v.get_if<lib::Dict>()) {
      if (d->p)
        for (const auto& entry : d->p->entries) pending.push_back(entry.second);
    }
  }
  return false;
}

}  // namespace

std::size_t TagBuilder::add_node(std::string role, library::Span span) {
  // Made in place: a moved node costs as much again as a made one.
  tree_.nodes.emplace_back().role = std::move(role);
  spans_.push_back(span);
  weak_.push_back(false);
  run_.push_back(false);
  level_.push_back(0);
  lang_.emplace_back();
  return tree_.nodes.size() - 1;
}

void TagBuilder::append(std::size_t parent, std::size_t node) {
  tree_.nodes[parent].kids.push_back({pdfw::TagKid::Kind::Node, node});
}

std::optional<std::size_t> TagBuilder::current() const {
  for (auto it = open_.rbegin(); it != open_.rend(); ++it)
    if (it->kind == Open::Kind::Node) return it->node;
  return std::nullopt;
}

std::optional<std::size_t> TagBuilder::governing() const {
  for (auto it = open_.rbegin(); it != open_.rend(); ++it) {
    if (it->kind != Open::Kind::Node) continue;
    const std::string& role = tree_.nodes[it->node].role;
    if (role.empty() || role == "P"sv || role == "Strong"sv || role == "Em"sv || role == "Span"sv)
      continue;
    return it->node;
  }
  return std::nullopt;
}

TagBuilder::ListState& TagBuilder::list_state(std::size_t list) {
  for (auto& l : lists_)
    if (l.list == list) return l;
  lists_.push_back(ListState{list});
  return lists_.back();
}

// A label starts an item; an item that got a label and no body gets an empty body.
void TagBuilder::push_label(std::size_t list, std::size_t label) {
  ListState& st = list_state(list);
  if (st.open_item) append(*st.open_item, add_node("LBody"));
  const std::size_t item = add_node("LI");
  append(list, item);
  append(item, label);
  st.open_item = item;
}

// The item a body belongs to: the one its label opened, else a new one with an empty label.
std::size_t TagBuilder::ensure_within_item(std::size_t list) {
  ListState& st = list_state(list);
  if (st.open_item) {
    const std::size_t item = *st.open_item;
    st.open_item.reset();
    return item;
  }
  const std::size_t item = add_node("LI");
  append(list, item);
  append(item, add_node("Lbl"));
  return item;
}

void TagBuilder::push_body(std::size_t list, std::size_t body) {
  const std::size_t item = ensure_within_item(list);
  append(item, body);
  // A nested list that ends the item follows it in the outer list, where readers
  // announce its depth.
  auto& kids = tree_.nodes[body].kids;
  if (!kids.empty() && kids.back().kind == pdfw::TagKid::Kind::Node &&
      tree_.nodes[kids.back().index].role == "L"sv) {
    const std::size_t nested = kids.back().index;
    kids.pop_back();
    append(list, nested);
  }
}

void TagBuilder::push_bib_entry(std::size_t list, std::size_t entry) {
  append(ensure_within_item(list), entry);
}

void TagBuilder::start(const library::TagItem& tag) {
  ++starts_;
  const Kind k = kind_of(tag.element);
  // Most tags are of elements read as what they hold (line markers, counters): they open
  // no structure element and decide nothing.
  if (k == Kind::Other) {
    Open o{tag.location, Open::Kind::Transparent, 0};
    o.span = tag.element.span();
    open_.push_back(std::move(o));
    return;
  }
  Role r = role_of(tag.element, k);
  if (k == Kind::GridElem || k == Kind::GridCell) {
    const auto owner = governing();
    // A bibliography laid out as a grid is read as its list: the grid, and its cells, the
    // list gathers the items from, are only its layout.
    const bool in_list = owner && tree_.nodes[*owner].role == "L"sv;
    const bool in_grid = owner && std::any_of(grids_.begin(), grids_.end(),
                                              [&](const auto& g) { return g.node == *owner; });
    if (k == Kind::GridElem ? in_list : !in_grid) r = Role();
  }
  // Each line of a code block is a paragraph of its own, so that readers can step
  // through them; elsewhere a line is only its text.
  if (k == Kind::RawLine) {
    const auto parent = current();
    const bool in_block =
        parent && tree_.nodes[*parent].role == "Code"sv &&
        std::any_of(tree_.nodes[*parent].attrs.begin(), tree_.nodes[*parent].attrs.end(),
                    [](const pdfw::TagAttr& a) { return a.key == "Placement"sv; });
    if (in_block) r = Role("P");
  }
  // A reader announces a heading by its title; one it cannot say is refused.
  if (ua1_ && k == Kind::HeadingElem) {
    const lib::Content& body = tag.element.elem_data<lib::HeadingElem>().body;
    if (r.title && r.title->empty()) {
      if (holds_context(body)) {
        errors_.push_back(
            lib::SourceDiagnostic::error(
                tag.element.span(),
                lib::SharedString("PDF/UA-1 error: heading title could not be determined"))
                .with_hints(
                    {lib::SharedString("this seems to be caused by a context expression within "
                                       "the heading"),
                     lib::SharedString(
                         "consider wrapping the entire heading in a context expression instead")}));
      } else {
        errors_.push_back(lib::SourceDiagnostic::error(
            tag.element.span(), lib::SharedString("PDF/UA-1 error: heading title is empty")));
      }
    }
  }
  // Readers can say nothing of an image or an equation without its alternative text.
  // A figure is only their group: what it holds is checked.
  // Checked once the tree is settled: inside an alternative text they are not read.
  const bool needs_alt =
      ua1_ && artifacts_ == 0 && !r.alt && (k == Kind::ImageElem || k == Kind::EquationElem);
  Open o{tag.location, Open::Kind::Transparent, 0};
  std::tie(o.brk, o.prio) = break_of(r, k);
  o.span = tag.element.span();
  // A footnote and a floating placement gather what is laid out of them elsewhere.
  const bool gathers = k == Kind::FootnoteElem ||
                       (k == Kind::PlaceElem &&
                        tag.element.elem_data<lib::PlaceElem>().get_float_(lib::StyleChain()));
  if (gathers) {
    auto [it, fresh] = parents_.try_emplace(tag.location);
    if (!fresh) {
      it->second.multiple = true;
    } else if (artifacts_ == 0) {
      it->second.node = open_holder(tag.element.span(), tag.location, false, std::nullopt);
      return;
    }
  }
  // A footnote's entry is read with the footnote it belongs to.
  if (k == Kind::FootnoteEntry && artifacts_ == 0)
    if (const auto note = tag.element.elem_data<lib::FootnoteEntry>().note.location())
      open_holder(tag.element.span(), tag.location, false, *note);
  if (k == Kind::SubElem || k == Kind::SuperElem || k == Kind::HighlightElem ||
      k == Kind::UnderlineElem || k == Kind::OverlineElem || k == Kind::StrikeElem) {
    o.text_attr = tag.element;
    // Text looks only at these, however deep the elements around it nest.
    attr_opens_.push_back(open_.size());
  }
  // Strong and emphasised text says so in its own runs (as do the attributes above):
  // the elements open no structure element of their own.
  if (k == Kind::StrongElem) {
    o.style = Open::Style::Strong;
    ++strong_opens_;
  } else if (k == Kind::EmphElem) {
    o.style = Open::Style::Emph;
    ++emph_opens_;
  }
  if (o.styles_text()) last_span_.reset();
  if (r.artifact) {
    o.kind = Open::Kind::Artifact;
    o.artifact_type = r.artifact_type;
    o.artifact_serial = next_artifact_serial_++;
    push_artifact(o);
    open_.push_back(std::move(o));
    return;
  }
  if (!r.role || artifacts_ > 0) {
    open_.push_back(std::move(o));
    return;
  }
  const auto parent = current();
  const auto attach = [&](std::size_t node) {
    if (parent) {
      tree_.nodes[*parent].kids.push_back({pdfw::TagKid::Kind::Node, node});
    } else {
      // Content after it, even when it holds none, is read after it.
      loose_.reset();
      tree_.root.push_back(node);
    }
  };
  // The parts of a list's items are gathered by the list when they end.
  if (r.piece != Piece::None) {
    const auto owner = governing();
    const bool in_list = owner && tree_.nodes[*owner].role == "L"sv;
    const bool in_term = owner && r.piece == Piece::TermLabel && !open_.empty() &&
                         std::any_of(open_.begin(), open_.end(), [&](const Open& e) {
                           return e.kind == Open::Kind::Node && e.node == *owner &&
                                  e.piece == Piece::TermBody && e.owner;
                         });
    if ((in_list && r.piece != Piece::TermLabel) || in_term) {
      o.kind = Open::Kind::Node;
      o.node = add_node(std::move(*r.role), tag.element.span());
      o.piece = r.piece;
      o.owner = owner;
      open_.push_back(std::move(o));
      return;
    }
  }
  // A table's cells wait for the table's end, which places them by their grid position.
  if ((*r.role == "TD"sv || *r.role == "TH"sv) && k == Kind::TableCell) {
    const auto owner = governing();
    auto t = std::find_if(tables_.rbegin(), tables_.rend(),
                          [&](const TableState& ts) { return owner && ts.node == *owner; });
    if (t != tables_.rend()) {
      const auto& cell = tag.element.elem_data<lib::TableCell>();
      CellInfo info;
      info.node = add_node("TD", tag.element.span());
      const auto x = cell.x.value_or(lib::Smart<std::uint64_t>());
      const auto y = cell.y.value_or(lib::Smart<std::uint64_t>());
      info.x = x.is_auto() ? 0 : x.custom_value();
      info.y = y.is_auto() ? 0 : y.custom_value();
      if (cell.colspan) info.colspan = std::max<std::uint64_t>(1, cell.colspan->v);
      if (cell.rowspan) info.rowspan = std::max<std::uint64_t>(1, cell.rowspan->v);
      const auto kind = cell.kind.value_or(lib::Smart<lib::TableCellKind>());
      info.kind = kind.is_auto() ? lib::TableCellKind::data() : kind.custom_value();
      t->cells.push_back(info);
      o.kind = Open::Kind::Node;
      o.node = info.node;
      open_.push_back(std::move(o));
      return;
    }
  }
  // A grid's cells wait for the grid's end, which places them in reading order.
  if (k == Kind::GridCell && artifacts_ == 0) {
    const auto owner = governing();
    auto g = std::find_if(grids_.rbegin(), grids_.rend(),
                          [&](const GridState& gs) { return owner && gs.node == *owner; });
    if (g != grids_.rend()) {
      const auto& cell = tag.element.elem_data<lib::GridCell>();
      GridCellInfo info;
      info.node = add_node("Div", tag.element.span());
      const auto x = cell.x.value_or(lib::Smart<std::uint64_t>());
      const auto y = cell.y.value_or(lib::Smart<std::uint64_t>());
      info.x = x.is_auto() ? 0 : x.custom_value();
      info.y = y.is_auto() ? 0 : y.custom_value();
      g->cells.push_back(info);
      o.kind = Open::Kind::Node;
      o.node = info.node;
      open_.push_back(std::move(o));
      return;
    }
  }
  // A caption of the figure it stands in is placed when the figure ends.
  if (k == Kind::FigureCaption)
    if (const auto owner = governing())
      for (auto it = open_.rbegin(); it != open_.rend(); ++it)
        if (it->figure && it->node == *owner) {
          captions_[*owner].push_back(tree_.nodes.size());
          break;
        }
  const std::size_t node = add_node(std::move(*r.role), tag.element.span());
  tree_.nodes[node].alt = std::move(r.alt);
  tree_.nodes[node].title = std::move(r.title);
  if (needs_alt) missing_alt_.push_back(node);
  if (k == Kind::HeadingElem) {
    const auto level =
        lib::heading_resolve_level(tag.element.elem_data<lib::HeadingElem>(), lib::StyleChain());
    level_[node] = static_cast<std::uint16_t>(std::min<std::uint64_t>(level, 0xFFFF));
  }
  // A paragraph says nothing without the text it holds.
  weak_[node] = k == Kind::ParElem;
  o.figure = k == Kind::FigureElem;
  o.kind = Open::Kind::Node;
  o.node = node;
  if (k == Kind::PdfMarkerTag && tag.element.elem_data<lib::pdf::PdfMarkerTag>()
                                         .kind.value_or(lib::pdf::PdfMarkerTagKind{})
                                         .kind == MK::OutlineBody)
    outlines_[node];
  // An outline's entries nest by their level: an entry of level n goes n - 1 levels deep,
  // in TOCs made on the way where the levels above it have none.
  if (k == Kind::OutlineEntry)
    if (const auto owner = governing())
      if (const auto it = outlines_.find(*owner); it != outlines_.end()) {
        auto& stack = it->second;
        const std::uint64_t level = tag.element.elem_data<lib::OutlineEntry>().level.v;
        // Bounded by the entries met: one TOC per level more than the last entry's.
        const std::size_t depth =
            static_cast<std::size_t>(std::min<std::uint64_t>(level - 1, stack.size() + 64));
        while (stack.size() < depth) {
          const std::size_t toc = add_node("TOC");
          append(stack.empty() ? *owner : stack.back(), toc);
          stack.push_back(toc);
        }
        stack.resize(depth);
        append(stack.empty() ? *owner : stack.back(), node);
        open_.push_back(std::move(o));
        return;
      }
  // A link in an outline entry is its reference to the heading.
  if (k == Kind::LinkMarker && parent && tree_.nodes[*parent].role == "TOCI"sv) {
    const std::size_t reference = add_node("Reference");
    append(*parent, reference);
    append(reference, node);
    open_.push_back(std::move(o));
    return;
  }
  if (k == Kind::TableElem || k == Kind::FigureElem || k == Kind::FigureCaption ||
      k == Kind::ImageElem || k == Kind::EquationElem) {
    o.box = boxes_.size();
    boxes_.emplace_back();
  }
  if (r.block) place_as_block(tree_.nodes[node]);
  attach(node);
  o.kind = Open::Kind::Node;
  o.node = node;
  // How a list numbers its items, for readers that announce it.
  const char* numbering = k == Kind::ListElem    ? "Circle"
                          : k == Kind::EnumElem  ? "Decimal"
                          : k == Kind::TermsElem ? "None"
                                                 : nullptr;
  if (k == Kind::PdfMarkerTag) {
    const auto kind =
        tag.element.elem_data<lib::pdf::PdfMarkerTag>().kind.value_or(lib::pdf::PdfMarkerTagKind{});
    if (kind.kind == MK::Bibliography) numbering = kind.labelled ? "Decimal" : "None";
  }
  if (numbering != nullptr) {
    pdfw::TagAttr a;
    a.owner = pdfw::TagAttr::Owner::List;
    a.key = "ListNumbering";
    a.name = numbering;
    tree_.nodes[node].attrs.push_back(std::move(a));
  }
  if (k == Kind::TableElem) {
    const auto& grid = tag.element.elem_data<lib::TableElem>().grid;
    tables_.push_back(TableState{node, ++table_count_, {}, grid ? grid->grid : nullptr});
    o.table = tables_.size() - 1;
  }
  if (k == Kind::GridElem) {
    grids_.push_back(GridState{node, {}});
    o.grid = grids_.size() - 1;
  }
  open_.push_back(std::move(o));
}

// After what the grid holds besides, row by row: the order they were laid out in follows
// the pages, a reader follows the rows.
void TagBuilder::place_grid_cells(GridState& g) {
  std::stable_sort(g.cells.begin(), g.cells.end(),
                   [](const GridCellInfo& a, const GridCellInfo& b) {
                     return a.y != b.y ? a.y < b.y : a.x < b.x;
                   });
  for (const GridCellInfo& c : g.cells) append(g.node, c.node);
  g.cells.clear();
}

void TagBuilder::close(const Open& o) {
  if (o.kind == Open::Kind::Artifact) pop_artifact(o);
  const std::size_t own = o.figure ? finish_figure(o.node) : o.node;
  if (o.box) apply_box(own, *o.box);
  if (o.table && *o.table < tables_.size()) {
    build_table(tables_[*o.table]);
    // Only the innermost tables can still be open; their entries come last.
    if (*o.table + 1 == tables_.size()) tables_.pop_back();
  }
  if (o.grid && *o.grid < grids_.size()) {
    place_grid_cells(grids_[*o.grid]);
    if (*o.grid + 1 == grids_.size()) grids_.pop_back();
  }
  if (!o.owner) return;
  const std::size_t owner = *o.owner;
  switch (o.piece) {
    case Piece::Label:
      push_label(owner, o.node);
      break;
    case Piece::Body:
      push_body(owner, o.node);
      break;
    case Piece::TermLabel:
      term_labels_.emplace_back(owner, o.node);
      break;
    case Piece::TermBody: {
      const auto it = std::find_if(term_labels_.begin(), term_labels_.end(),
                                   [&](const auto& p) { return p.first == o.node; });
      if (it != term_labels_.end()) {
        push_label(owner, it->second);
        term_labels_.erase(it);
      }
      push_body(owner, o.node);
      break;
    }
    case Piece::BibEntry:
      push_bib_entry(owner, o.node);
      break;
    case Piece::None:
      break;
  }
}

void TagBuilder::end(const library::TagItem& tag) {
  std::size_t i = open_.size();
  while (i > 0 && !(open_[i - 1].location == tag.location && !open_[i - 1].framed)) --i;
  // An end marker of an element that opened nothing.
  if (i == 0) return;
  const std::size_t outer = i - 1;
  const Open& o = open_[outer];
  // A run of styled text ends with the element that styled it.
  if (o.styles_text()) last_span_.reset();
  const bool ignored = o.holder || (o.kind == Open::Kind::Transparent && !o.styles_text());
  if (outer + 1 == open_.size() || ignored) {
    Open done = std::move(open_[outer]);
    open_.erase(open_.begin() + static_cast<std::ptrdiff_t>(outer));
    // The styling elements' places move only when one of them is at or above it.
    if (done.styles_text() || (!attr_opens_.empty() && attr_opens_.back() >= outer))
      reindex_attrs();
    close(done);
  } else {
    end_misnested(outer);
  }
  // The holder of a footnote's entry ends with the entry.
  while (!open_.empty() && open_.back().holder && !open_.back().framed &&
         open_.back().location == tag.location)
    open_.pop_back();
}

// A figure is tagged by what it holds: with its alternative text, or holding only content,
// it is a `Figure`; holding one element of a kind of its own (an image, a table), that
// element stands for it and a table takes its captions; else it is a `Div`. Captions left
// go before it in a `Div` that wraps both.
std::size_t TagBuilder::finish_figure(std::size_t figure) {
  auto& nodes = tree_.nodes;
  std::vector<std::size_t> captions;
  if (const auto it = captions_.find(figure); it != captions_.end()) {
    for (std::size_t c : it->second) {
      auto& kids = nodes[figure].kids;
      const auto at = std::find_if(kids.begin(), kids.end(), [&](const pdfw::TagKid& k) {
        return k.kind == pdfw::TagKid::Kind::Node && k.index == c;
      });
      if (at == kids.end()) continue;
      kids.erase(at);
      captions.push_back(c);
    }
    captions_.erase(it);
  }
  enum class Mode : std::uint8_t { Figure, Div, None } mode = Mode::Div;
  const auto& kids = nodes[figure].kids;
  const auto is_node = [](const pdfw::TagKid& k) { return k.kind == pdfw::TagKid::Kind::Node; };
  if (nodes[figure].alt) {
    mode = Mode::Figure;
  } else if (kids.empty() || std::none_of(kids.begin(), kids.end(), is_node)) {
    mode = Mode::Figure;
  } else if (kids.size() == 1) {
    // Through paragraphs, text styles and holders, which have no structure of their own.
    std::size_t at = kids.front().index;
    while (true) {
      const std::string& role = nodes[at].role;
      const bool through =
          role.empty() || role == "P"sv || role == "Strong"sv || role == "Em"sv || role == "Span"sv;
      if (!through) {
        mode = Mode::None;
        if (role == "Table"sv) {
          std::vector<pdfw::TagKid> front;
          for (std::size_t c : captions) front.push_back({pdfw::TagKid::Kind::Node, c});
          nodes[at].kids.insert(nodes[at].kids.begin(), front.begin(), front.end());
          captions.clear();
        }
        break;
      }
      if (nodes[at].kids.size() != 1 || !is_node(nodes[at].kids.front())) break;
      at = nodes[at].kids.front().index;
    }
  }
  if (mode == Mode::None) {
    nodes[figure].role.clear();
    nodes[figure].attrs.clear();
  } else if (mode == Mode::Div) {
    nodes[figure].role = "Div";
  }
  if (captions.empty()) return figure;
  // The figure's own node becomes the wrapper, so that its place in its parent holds.
  const std::size_t inner = add_node(nodes[figure].role, spans_[figure]);
  std::swap(nodes[inner].attrs, nodes[figure].attrs);
  std::swap(nodes[inner].alt, nodes[figure].alt);
  std::swap(nodes[inner].kids, nodes[figure].kids);
  lang_[inner] = lang_[figure];
  lang_[figure].reset();
  nodes[figure].role = "Div";
  for (std::size_t c : captions) append(figure, c);
  append(figure, inner);
  return inner;
}

void TagBuilder::extend_box(std::size_t page, const pdfw::Rect& rect) {
  if (!std::isfinite(rect.x0) || !std::isfinite(rect.y0) || !std::isfinite(rect.x1) ||
      !std::isfinite(rect.y1))
    return;
  for (auto it = open_.rbegin(); it != open_.rend(); ++it) {
    if (!it->box) continue;
    Box& b = boxes_[*it->box];
    if (b.pages) return;
    if (b.page && *b.page != page) {
      b.pages = true;
      b.page.reset();
      return;
    }
    b.page = page;
    b.rect.x0 = std::min({b.rect.x0, rect.x0, rect.x1});
    b.rect.y0 = std::min({b.rect.y0, rect.y0, rect.y1});
    b.rect.x1 = std::max({b.rect.x1, rect.x0, rect.x1});
    b.rect.y1 = std::max({b.rect.y1, rect.y0, rect.y1});
    return;
  }
}

void TagBuilder::apply_box(std::size_t node, std::size_t box) {
  const Box& b = boxes_[box];
  const std::string& role = tree_.nodes[node].role;
  if (!b.page || (role != "Table"sv && role != "Figure"sv && role != "Formula"sv)) return;
  pdfw::TagAttr a;
  a.owner = pdfw::TagAttr::Owner::Layout;
  a.key = "BBox";
  a.kind = pdfw::TagAttr::Kind::Numbers;
  a.numbers = {b.rect.x0, b.rect.y0, b.rect.x1, b.rect.y1};
  tree_.nodes[node].attrs.push_back(std::move(a));
}

void TagBuilder::reindex_attrs() {
  attr_opens_.clear();
  strong_opens_ = emph_opens_ = 0;
  for (std::size_t j = 0; j < open_.size(); ++j) {
    if (open_[j].text_attr) attr_opens_.push_back(j);
    if (open_[j].style == Open::Style::Strong) ++strong_opens_;
    if (open_[j].style == Open::Style::Emph) ++emph_opens_;
  }
}

std::size_t TagBuilder::open_holder(library::Span span, const library::Location& location,
                                    bool framed, std::optional<library::Location> child_of) {
  const auto visual = current();
  const std::size_t node = add_node("", span);
  if (visual) {
    append(*visual, node);
  } else {
    tree_.root.push_back(node);
  }
  Open o{location, Open::Kind::Node, node};
  o.holder = true;
  o.framed = framed;
  o.span = span;
  open_.push_back(std::move(o));
  if (child_of) children_.push_back(LogicalChild{*child_of, node, visual, span});
  return node;
}

void TagBuilder::push_artifact(const Open& o) {
  ++artifacts_;
  open_artifacts_.push_back({o.artifact_serial, o.artifact_type});
}

void TagBuilder::pop_artifact(const Open& o) {
  if (artifacts_ > 0) --artifacts_;
  for (std::size_t i = open_artifacts_.size(); i > 0; --i)
    if (open_artifacts_[i - 1].serial == o.artifact_serial) {
      open_artifacts_.erase(open_artifacts_.begin() + static_cast<std::ptrdiff_t>(i - 1));
      return;
    }
}

std::optional<std::size_t> TagBuilder::enter_logical_child(const library::Location& parent) {
  if (artifacts_ > 0) return std::nullopt;
  const std::size_t holder = open_holder(library::Span::detached(), parent, true, parent);
  // Elements left open at the end of the element's previous piece go on here.
  if (const auto it = unfinished_.find(parent); it != unfinished_.end()) {
    for (Open& o : it->second) {
      if (o.kind == Open::Kind::Artifact) push_artifact(o);
      open_.push_back(std::move(o));
    }
    unfinished_.erase(it);
    reindex_attrs();
  }
  return holder;
}

void TagBuilder::leave_logical_child(std::size_t holder) {
  for (std::size_t j = open_.size(); j > 0; --j) {
    const Open& o = open_[j - 1];
    if (!o.framed || o.node != holder) continue;
    // What is still open goes on in the element's next piece, not in what follows this one.
    std::vector<Open> cut(open_.begin() + static_cast<std::ptrdiff_t>(j), open_.end());
    const library::Location parent = o.location;
    open_.resize(j - 1);
    for (const Open& c : cut)
      if (c.kind == Open::Kind::Artifact) pop_artifact(c);
    if (!cut.empty()) unfinished_[parent] = std::move(cut);
    reindex_attrs();
    last_span_.reset();
    return;
  }
}

void TagBuilder::end_misnested(std::size_t outer) {
  const auto may_break = [&](Break b) {
    return b == Break::Always || (b == Break::ExceptUa && !ua1_);
  };
  const auto close_all = [&] {
    std::vector<Open> closed(open_.begin() + static_cast<std::ptrdiff_t>(outer), open_.end());
    open_.resize(outer);
    reindex_attrs();
    for (auto it = closed.rbegin(); it != closed.rend(); ++it) close(*it);
  };
  // Each split continues every element inside; markers that keep crossing deep nesting
  // would make that grow with the square of their number, so the continuations are
  // bounded by the markers met.
  const std::size_t inside = open_.size() - outer - 1;
  if (!fatal_ && continued_ + inside > 65536 + 4 * starts_)
    fatal_ = lib::SourceDiagnostic::error(
                 open_[outer].span,
                 lib::SharedString(
                     "invalid document structure, this element's PDF tag would be split up"))
                 .with_hints({lib::SharedString("this is probably caused by paragraph grouping"),
                              lib::SharedString("maybe you've used a `parbreak`, `colbreak`, or "
                                                "`pagebreak`")});
  if (fatal_) {
    close_all();
    return;
  }
  continued_ += inside;
  // How strongly the elements opened inside bind, none when one of them may not be split.
  std::optional<std::uint8_t> inner = 3;
  std::optional<library::Span> kept;
  bool for_ua = false;
  for (std::size_t j = outer + 1; j < open_.size(); ++j) {
    const Open& e = open_[j];
    if (e.holder || (e.kind == Open::Kind::Transparent && !e.styles_text())) continue;
    if (may_break(e.brk)) {
      if (inner) inner = std::min(*inner, e.prio);
      continue;
    }
    if (inner) {
      inner.reset();
      kept = e.span;
      for_ua = e.brk == Break::ExceptUa;
    }
  }
  const Open& o = open_[outer];
  if (may_break(o.brk)) {
    if (!inner || *inner < o.prio) {
      split_outer(outer);
    } else {
      split_inner(outer);
    }
  } else if (inner) {
    split_inner(outer);
  } else {
    if (!fatal_) {
      const bool ua = for_ua || o.brk == Break::ExceptUa;
      const library::Span at = kept ? *kept : o.span;
      const std::string what =
          "invalid document structure, this element's PDF tag would be split up";
      fatal_ =
          ua ? lib::SourceDiagnostic::error(at, lib::SharedString(standards_ + " error: " + what))
                   .with_hints({lib::SharedString("this is probably caused by paragraph grouping"),
                                lib::SharedString("maybe you've used a `parbreak`, `colbreak`, or "
                                                  "`pagebreak`")})
             : lib::SourceDiagnostic::error(at, lib::SharedString(what))
                   .with_hints({lib::SharedString("please report this as a bug")});
    }
    // The export fails; what is open here ends so that the walk can go on to its end.
    close_all();
  }
}

// The element and all opened inside it end here; those inside go on in continuations of
// their own beside it.
void TagBuilder::split_inner(std::size_t outer) {
  std::vector<Open> closed(open_.begin() + static_cast<std::ptrdiff_t>(outer), open_.end());
  open_.resize(outer);
  reindex_attrs();
  for (auto it = closed.rbegin(); it != closed.rend(); ++it) close(*it);
  for (auto it = closed.begin() + 1; it != closed.end(); ++it) reopen(*it);
  last_span_.reset();
}

void TagBuilder::reopen(const Open& o) {
  Open c = o;
  if (o.kind == Open::Kind::Artifact) push_artifact(o);
  if (o.kind == Open::Kind::Node && !o.holder) {
    const pdfw::TagNode& was = tree_.nodes[o.node];
    const std::size_t node = add_node(was.role, spans_[o.node]);
    tree_.nodes[node].attrs = tree_.nodes[o.node].attrs;
    tree_.nodes[node].alt = tree_.nodes[o.node].alt;
    tree_.nodes[node].title = tree_.nodes[o.node].title;
    weak_[node] = true;
    if (const auto parent = current()) {
      append(*parent, node);
    } else {
      loose_.reset();
      tree_.root.push_back(node);
    }
    c.node = node;
  }
  open_.push_back(std::move(c));
  if (open_.back().text_attr) attr_opens_.push_back(open_.size() - 1);
  if (open_.back().style == Open::Style::Strong) ++strong_opens_;
  if (open_.back().style == Open::Style::Emph) ++emph_opens_;
}

// The element ends here while elements opened inside it go on: these are lifted out of it
// to its parent, and what it held inside each of them goes into a continuation of it there.
void TagBuilder::split_outer(std::size_t outer) {
  const Open o = open_[outer];
  if (o.kind == Open::Kind::Node) {
    std::optional<std::size_t> parent;
    for (std::size_t j = outer; j > 0; --j)
      if (open_[j - 1].kind == Open::Kind::Node) {
        parent = open_[j - 1].node;
        break;
      }
    std::vector<std::size_t> inner;
    for (std::size_t j = outer + 1; j < open_.size(); ++j)
      if (open_[j].kind == Open::Kind::Node && !open_[j].holder) inner.push_back(open_[j].node);
    if (!inner.empty()) {
      auto& kids = tree_.nodes[o.node].kids;
      const auto first = std::find_if(kids.rbegin(), kids.rend(), [&](const pdfw::TagKid& k) {
        return k.kind == pdfw::TagKid::Kind::Node && k.index == inner.front();
      });
      if (first != kids.rend()) {
        kids.erase(std::next(first).base());
        if (parent) {
          append(*parent, inner.front());
        } else {
          loose_.reset();
          tree_.root.push_back(inner.front());
        }
      }
      for (std::size_t k = 0; k < inner.size(); ++k) {
        const std::size_t e = inner[k];
        const std::size_t cont = add_node(tree_.nodes[o.node].role, o.span);
        tree_.nodes[cont].attrs = tree_.nodes[o.node].attrs;
        tree_.nodes[cont].alt = tree_.nodes[o.node].alt;
        tree_.nodes[cont].title = tree_.nodes[o.node].title;
        weak_[cont] = true;
        std::vector<pdfw::TagKid> held = std::move(tree_.nodes[e].kids);
        std::optional<pdfw::TagKid> next;
        if (k + 1 < inner.size()) {
          const auto n = std::find_if(held.begin(), held.end(), [&](const pdfw::TagKid& kid) {
            return kid.kind == pdfw::TagKid::Kind::Node && kid.index == inner[k + 1];
          });
          if (n != held.end()) {
            next = *n;
            held.erase(n);
          }
        }
        tree_.nodes[cont].kids = std::move(held);
        tree_.nodes[e].kids.clear();
        append(e, cont);
        if (next) tree_.nodes[e].kids.push_back(*next);
      }
    }
  }
  open_.erase(open_.begin() + static_cast<std::ptrdiff_t>(outer));
  reindex_attrs();
  close(o);
  last_span_.reset();
}

void TagBuilder::place_logical_children() {
  if (children_.empty()) return;
  auto& nodes = tree_.nodes;
  // Each node's parent, to move a holder and to keep it from going under itself.
  constexpr std::size_t kRoot = static_cast<std::size_t>(-1);
  std::vector<std::size_t> up(nodes.size(), kRoot);
  for (std::size_t n = 0; n < nodes.size(); ++n)
    for (const pdfw::TagKid& k : nodes[n].kids)
      if (k.kind == pdfw::TagKid::Kind::Node && k.index < nodes.size()) up[k.index] = n;
  std::vector<bool> touched(nodes.size(), false);
  std::vector<std::size_t> parents;
  bool root_touched = false;
  // Per holder moved, the parent it was drawn in (kRoot - 1: the root); kRoot: not moved.
  std::vector<std::size_t> moved_from(nodes.size(), kRoot);
  for (const LogicalChild& c : children_) {
    const auto it = parents_.find(c.parent);
    // Not one that gathers (a table cell's later piece), or one inside an artifact: read
    // where it was drawn.
    if (it == parents_.end() || !it->second.node) continue;
    if (it->second.multiple && ua1_) {
      if (!fatal_)
        fatal_ = lib::SourceDiagnostic::error(
                     spans_[*it->second.node],
                     lib::SharedString("PDF/UA-1 error: ambiguous logical parent"))
                     .with_hints({lib::SharedString("please report this as a bug")});
      return;
    }
    const std::size_t target = *it->second.node;
    bool inside = false;
    for (std::size_t n = target; n != kRoot && !inside; n = up[n]) inside = n == c.holder;
    if (inside) continue;
    // Taken out of where it was drawn below, all at once: one pass per parent.
    const auto from = up[c.holder];
    if (from == target) continue;
    if (from != kRoot && !touched[from]) {
      touched[from] = true;
      parents.push_back(from);
    }
    root_touched = root_touched || from == kRoot;
    moved_from[c.holder] = from == kRoot ? kRoot - 1 : from;
    append(target, c.holder);
    up[c.holder] = target;
  }
  // A holder leaves the parent it was drawn in, not the one it was moved to.
  const auto leaves = [&](std::size_t parent, const pdfw::TagKid& k) {
    return k.kind == pdfw::TagKid::Kind::Node && k.index < nodes.size() &&
           moved_from[k.index] == parent;
  };
  for (std::size_t p : parents)
    std::erase_if(nodes[p].kids, [&](const pdfw::TagKid& k) { return leaves(p, k); });
  if (root_touched)
    std::erase_if(tree_.root, [&](std::size_t n) {
      return leaves(kRoot - 1, pdfw::TagKid{pdfw::TagKid::Kind::Node, n});
    });
}

void TagBuilder::flatten_described() {
  auto& nodes = tree_.nodes;
  const std::size_t count = nodes.size();
  described_.assign(count, false);
  const auto kept = [&](std::size_t n) {
    const std::string& role = nodes[n].role;
    return role == "Link"sv || role == "Strong"sv || role == "Em"sv || run_[n];
  };
  std::vector<bool> done(count, false);
  std::vector<std::size_t> work;
  for (std::size_t n = 0; n < count; ++n) {
    if (!nodes[n].alt || nodes[n].role.empty() || described_[n]) continue;
    work.push_back(n);
    while (!work.empty()) {
      const std::size_t p = work.back();
      work.pop_back();
      if (done[p]) continue;
      done[p] = true;
      // Most such elements (a note's links) hold only content and kept elements: their
      // kids stay as they are, and the kept ones are looked into in turn.
      const auto given_up = [&](const pdfw::TagKid& k) {
        return k.kind == pdfw::TagKid::Kind::Node && k.index < count && !kept(k.index);
      };
      if (std::none_of(nodes[p].kids.begin(), nodes[p].kids.end(), given_up)) {
        for (const pdfw::TagKid& k : nodes[p].kids)
          if (k.kind == pdfw::TagKid::Kind::Node && k.index < count) work.push_back(k.index);
        continue;
      }
      // Depth first, so the content keeps its reading order.
      std::vector<pdfw::TagKid> out;
      std::vector<std::pair<std::vector<pdfw::TagKid>, std::size_t>> stack;
      stack.emplace_back(std::move(nodes[p].kids), 0);
      while (!stack.empty()) {
        auto& [list, next] = stack.back();
        if (next == list.size()) {
          stack.pop_back();
          continue;
        }
        const pdfw::TagKid k = list[next++];
        if (k.kind != pdfw::TagKid::Kind::Node || k.index >= count) {
          out.push_back(k);
          continue;
        }
        if (kept(k.index)) {
          out.push_back(k);
          work.push_back(k.index);
          continue;
        }
        if (described_[k.index]) continue;
        described_[k.index] = true;
        stack.emplace_back(std::move(nodes[k.index].kids), 0);
        nodes[k.index].kids.clear();
      }
      nodes[p].kids = std::move(out);
    }
  }
}

// Holders have no role: what they hold takes their place, content directly below the
// root in a block span of its own.
void TagBuilder::splice_holders() {
  auto& nodes = tree_.nodes;
  const auto holder = [&](const pdfw::TagKid& k) {
    return k.kind == pdfw::TagKid::Kind::Node && k.index < nodes.size() &&
           nodes[k.index].role.empty();
  };
  std::vector<bool> expanded(nodes.size(), false);
  // The kids of `kids` with every holder replaced by its own, depth first.
  const auto flatten = [&](std::vector<pdfw::TagKid> kids) {
    std::vector<pdfw::TagKid> out;
    std::vector<std::pair<std::vector<pdfw::TagKid>, std::size_t>> stack;
    stack.emplace_back(std::move(kids), 0);
    while (!stack.empty()) {
      auto& [list, next] = stack.back();
      if (next == list.size()) {
        stack.pop_back();
        continue;
      }
      const pdfw::TagKid k = list[next++];
      if (!holder(k)) {
        out.push_back(k);
        continue;
      }
      if (expanded[k.index]) continue;
      expanded[k.index] = true;
      stack.emplace_back(std::move(nodes[k.index].kids), 0);
      nodes[k.index].kids.clear();
    }
    return out;
  };
  std::vector<pdfw::TagKid> top;
  for (std::size_t r : tree_.root) top.push_back({pdfw::TagKid::Kind::Node, r});
  const std::size_t count = nodes.size();
  for (std::size_t n = 0; n < count; ++n) {
    if (nodes[n].role.empty()) continue;
    if (std::any_of(nodes[n].kids.begin(), nodes[n].kids.end(), holder))
      nodes[n].kids = flatten(std::move(nodes[n].kids));
  }
  if (!std::any_of(top.begin(), top.end(), holder)) return;
  tree_.root.clear();
  std::optional<std::size_t> loose;
  for (const pdfw::TagKid& k : flatten(std::move(top))) {
    if (k.kind == pdfw::TagKid::Kind::Node) {
      loose.reset();
      tree_.root.push_back(k.index);
      continue;
    }
    if (!loose) {
      loose = add_node("Span");
      place_as_block(tree_.nodes[*loose]);
      tree_.root.push_back(*loose);
    }
    tree_.nodes[*loose].kids.push_back(k);
  }
}

std::optional<std::size_t> TagBuilder::current_link() const {
  if (artifacts_ > 0) return std::nullopt;
  for (auto it = open_.rbegin(); it != open_.rend(); ++it)
    if (it->kind == Open::Kind::Node && tree_.nodes[it->node].role == "Link"sv) return it->node;
  return std::nullopt;
}

void TagBuilder::add_annotation(std::size_t node, std::size_t id) {
  if (node < tree_.nodes.size())
    tree_.nodes[node].kids.push_back({pdfw::TagKid::Kind::Annotation, id});
}

std::size_t TagBuilder::content_node() {
  if (auto node = current()) {
    loose_.reset();
    return *node;
  }
  // Content outside every element is read as a block of its own.
  if (!loose_) {
    loose_ = add_node("Span");
    place_as_block(tree_.nodes[*loose_]);
    tree_.root.push_back(*loose_);
  }
  return *loose_;
}

std::optional<std::string> TagBuilder::content_language(std::optional<std::string> locale) {
  if (!locale) return std::nullopt;
  auto& lang = lang_[content_node()];
  if (!lang) {
    lang = std::move(locale);
    return std::nullopt;
  }
  if (*lang == *locale) return std::nullopt;
  return locale;
}

// The highlight and line decoration in effect, innermost first: the first highlight gives
// the background, the first decoration its kind, colour and thickness. A second kind of
// decoration cannot be said in a tagged file; PDF/UA-1 refuses it (at `refused_at`).
std::vector<pdfw::TagAttr> TagBuilder::text_attrs(float size,
                                                  const library::text::FontMetrics* metrics,
                                                  std::optional<library::Span>& refused_at) {
  std::vector<pdfw::TagAttr> out;
  const lib::StyleChain none;
  const auto layout = [](std::string key, pdfw::TagAttr::Kind kind) {
    pdfw::TagAttr a;
    a.owner = pdfw::TagAttr::Owner::Layout;
    a.key = std::move(key);
    a.kind = kind;
    return a;
  };
  const auto rgb = [](const lib::Paint& p) -> std::optional<std::vector<float>> {
    if (!p.is_solid()) return std::nullopt;
    const auto c = lib::color_to_rgb(std::get<0>(p.v)).c;
    return std::vector<float>{c[0], c[1], c[2]};
  };
  bool highlight = false, script = false;
  std::optional<std::string_view> deco;
  // Points of a length against the text's size; what is not finite counts as none.
  const auto points = [&](const lib::Length& l) {
    const double em = l.em * size;
    const double pt = lib::Abs::raw(l.abs).to_pt() + (std::isfinite(em) ? em : 0.0);
    return std::isfinite(pt) ? static_cast<float>(pt) : 0.0f;
  };
  std::vector<pdfw::TagAttr> shifted;
  for (auto it = attr_opens_.rbegin(); it != attr_opens_.rend(); ++it) {
    const lib::Content& e = *open_[*it].text_attr;
    if (e.is<lib::SubElem>() || e.is<lib::SuperElem>()) {
      // The innermost script says how the text stands; readers cannot hear two.
      if (script) continue;
      script = true;
      const bool super = e.is<lib::SuperElem>();
      const auto script_size = super ? e.elem_data<lib::SuperElem>().get_size(none)
                                     : e.elem_data<lib::SubElem>().get_size(none);
      const auto baseline = super ? e.elem_data<lib::SuperElem>().get_baseline(none)
                                  : e.elem_data<lib::SubElem>().get_baseline(none);
      // Unset, the font's script metrics give them, as they placed the text.
      const auto placement =
          metrics ? (super ? metrics->superscript : metrics->subscript) : std::nullopt;
      const double ratio = placement ? placement->height.get() : 0.6;
      const double offset = placement ? placement->vertical_offset.get() : (super ? 0.5 : -0.2);
      auto height = layout("LineHeight", pdfw::TagAttr::Kind::Number);
      height.number = script_size.is_custom() ? points(script_size.custom_value().length)
                                              : static_cast<float>(ratio * size);
      auto shift = layout("BaselineShift", pdfw::TagAttr::Kind::Number);
      shift.number = baseline.is_custom() ? -points(baseline.custom_value())
                                          : static_cast<float>(offset * size);
      if (!std::isfinite(height.number)) height.number = 0;
      if (!std::isfinite(shift.number)) shift.number = 0;
      shifted.reserve(2);
      shifted.push_back(std::move(height));
      shifted.push_back(std::move(shift));
      continue;
    }
    if (e.is<lib::HighlightElem>()) {
      if (highlight) continue;
      highlight = true;
      if (const auto fill = e.elem_data<lib::HighlightElem>().get_fill(none))
        if (auto c = rgb(*fill)) {
          auto a = layout("BackgroundColor", pdfw::TagAttr::Kind::Numbers);
          a.numbers = std::move(*c);
          out.push_back(std::move(a));
        }
      continue;
    }
    const std::string_view kind = e.is<lib::UnderlineElem>()  ? "Underline"
                                  : e.is<lib::OverlineElem>() ? "Overline"
                                                              : "LineThrough";
    if (deco) {
      if (*deco != kind && ua1_ && !refused_at) refused_at = e.span();
      continue;
    }
    deco = kind;
    const lib::Smart<lib::Stroke> stroke =
        e.is<lib::UnderlineElem>()  ? e.elem_data<lib::UnderlineElem>().get_stroke(none)
        : e.is<lib::OverlineElem>() ? e.elem_data<lib::OverlineElem>().get_stroke(none)
                                    : e.elem_data<lib::StrikeElem>().get_stroke(none);
    auto type = layout("TextDecorationType", pdfw::TagAttr::Kind::Name);
    type.name = std::string(kind);
    out.push_back(std::move(type));
    if (!stroke.is_custom()) continue;
    const lib::Stroke& s = stroke.custom_value();
    if (s.paint.is_custom())
      if (auto c = rgb(s.paint.custom_value())) {
        auto a = layout("TextDecorationColor", pdfw::TagAttr::Kind::Numbers);
        a.numbers = std::move(*c);
        out.push_back(std::move(a));
      }
    if (s.thickness.is_custom()) {
      auto a = layout("TextDecorationThickness", pdfw::TagAttr::Kind::Number);
      a.number = points(s.thickness.custom_value());
      out.push_back(std::move(a));
    }
  }
  // Moved, not copied: each of a document's note markers comes this way.
  if (out.empty()) {
    out = std::move(shifted);
  } else if (!shifted.empty()) {
    out.insert(out.begin(), std::make_move_iterator(shifted.begin()),
               std::make_move_iterator(shifted.end()));
  }
  return out;
}

void TagBuilder::add_content(std::size_t id, std::optional<float> text_size,
                             const library::text::FontMetrics* metrics) {
  std::vector<pdfw::TagAttr> attrs;
  const bool strong = text_size && strong_opens_ > 0;
  const bool emph = text_size && emph_opens_ > 0;
  if (text_size) {
    std::optional<lib::Span> refused;
    attrs = text_attrs(*text_size, metrics, refused);
    if (refused) {
      auto error = lib::SourceDiagnostic::error(
          *refused,
          lib::SharedString(standards_ + " error: cannot combine underline, overline, or strike"));
      // Said once for the run of text items it spans, not once per item.
      const bool said = !errors_.empty() && errors_[errors_.size() - 1].span == error.span &&
                        errors_[errors_.size() - 1].message == error.message;
      if (!said) errors_.push_back(std::move(error));
    }
  }
  if (attrs.empty() && !strong && !emph) {
    tree_.nodes[content_node()].kids.push_back({pdfw::TagKid::Kind::Content, id});
    return;
  }
  // A run of styled text stands where its text does: in the innermost open element, or
  // directly among the document's blocks.
  const auto parent = current();
  loose_.reset();
  constexpr std::size_t kRoot = static_cast<std::size_t>(-1);
  const std::size_t at = parent ? *parent : kRoot;
  // The last span's attributes are those its innermost node was given, which nothing
  // changes while the tree is built.
  const auto* last_attrs = last_span_ ? &tree_.nodes[last_span_->inner].attrs : nullptr;
  bool joins = last_span_ && last_span_->parent == at && last_span_->strong == strong &&
               last_span_->emph == emph &&
               std::equal(attrs.begin(), attrs.end(), last_attrs->begin(), last_attrs->end(),
                          [](const auto& a, const auto& b) {
                            return a.key == b.key && a.kind == b.kind && a.name == b.name &&
                                   a.number == b.number && a.numbers == b.numbers;
                          });
  if (joins && parent) {
    const auto& kids = tree_.nodes[*parent].kids;
    joins = !kids.empty() && kids.back().kind == pdfw::TagKid::Kind::Node &&
            kids.back().index == last_span_->node;
  } else if (joins) {
    joins = !tree_.root.empty() && tree_.root.back() == last_span_->node;
  }
  if (!joins) {
    // Emphasis around strong around the span of the other attributes.
    std::optional<std::size_t> outer, inner;
    const auto wrap = [&](std::string role) {
      const std::size_t n = add_node(std::move(role));
      run_[n] = true;
      if (inner) {
        append(*inner, n);
      } else {
        outer = n;
      }
      inner = n;
    };
    if (emph) wrap("Em");
    if (strong) wrap("Strong");
    if (!attrs.empty()) {
      wrap("Span");
      tree_.nodes[*inner].attrs = std::move(attrs);
    }
    if (parent) {
      append(*parent, *outer);
    } else {
      tree_.root.push_back(*outer);
    }
    last_span_ = AttrSpan{at, *outer, *inner, strong, emph};
  }
  tree_.nodes[last_span_->inner].kids.push_back({pdfw::TagKid::Kind::Content, id});
}

// An element of an inline kind that stands among blocks (directly in the document, a
// section, a quote or a caption) is read as a block of its own.
void TagBuilder::place_inline_in_groups() {
  auto& nodes = tree_.nodes;
  for (std::size_t r : tree_.root)
    if (r < nodes.size() && inline_kind(nodes[r].role)) place_as_block(nodes[r]);
  for (auto& parent : nodes) {
    if (!grouping_kind(parent.role)) continue;
    for (const pdfw::TagKid& k : parent.kids)
      if (k.kind == pdfw::TagKid::Kind::Node && k.index < nodes.size() &&
          inline_kind(nodes[k.index].role))
        place_as_block(nodes[k.index]);
  }
}

// Text directly in an element that only groups blocks (a section, a quote, a caption, an
// outline entry, a grid's cell) is read as a block of its own, as at the document's top:
// each run of it that no element interrupts goes into one block span. An element that is
// dropped later for holding nothing still ends the run, as it stood between the two.
void TagBuilder::wrap_loose_content() {
  const auto leaf = [](const pdfw::TagKid& k) { return k.kind != pdfw::TagKid::Kind::Node; };
  const std::size_t count = tree_.nodes.size();
  for (std::size_t n = 0; n < count; ++n) {
    if (!grouping_kind(tree_.nodes[n].role)) continue;
    if (std::none_of(tree_.nodes[n].kids.begin(), tree_.nodes[n].kids.end(), leaf)) continue;
    const std::vector<pdfw::TagKid> kids = std::move(tree_.nodes[n].kids);
    std::vector<pdfw::TagKid> out;
    std::optional<std::size_t> span;
    for (const pdfw::TagKid& k : kids) {
      if (!leaf(k)) {
        span.reset();
        out.push_back(k);
        continue;
      }
      if (!span) {
        span = add_node("Span");
        place_as_block(tree_.nodes[*span]);
        out.push_back({pdfw::TagKid::Kind::Node, *span});
      }
      tree_.nodes[*span].kids.push_back(k);
    }
    tree_.nodes[n].kids = std::move(out);
  }
}

// Each element's language is written only where it differs from the one it is read in;
// the first one met below a document of no language becomes the document's.
void TagBuilder::resolve_languages() {
  auto& nodes = tree_.nodes;
  // Each slot points at the language it holds, a node's or the document's: neither
  // changes during the walk, and a language is copied only where it is written.
  std::vector<const std::optional<std::string>*> slots{&doc_lang_};
  struct Step {
    std::size_t node;
    std::size_t next = 0;
    std::size_t slot = 0;  // where the element's language is compared
    bool own = false;      // whether it pushed a slot of its own for its children
  };
  std::vector<bool> seen(nodes.size(), false);
  std::vector<Step> stack;
  for (std::size_t r : tree_.root) {
    if (r >= nodes.size() || seen[r]) continue;
    seen[r] = true;
    stack.push_back({r, 0, 0, false});
    while (!stack.empty()) {
      Step& top = stack.back();
      if (top.next == 0 && !top.own && lang_[top.node]) {
        slots.push_back(&lang_[top.node]);
        top.own = true;
      }
      const auto& kids = nodes[top.node].kids;
      if (top.next < kids.size()) {
        const pdfw::TagKid k = kids[top.next++];
        if (k.kind == pdfw::TagKid::Kind::Node && k.index < nodes.size() && !seen[k.index]) {
          seen[k.index] = true;
          stack.push_back({k.index, 0, slots.size() - 1, false});
        }
        continue;
      }
      const Step done = top;
      stack.pop_back();
      if (done.own) slots.pop_back();
      if (const auto& lang = lang_[done.node]) {
        auto& slot = slots[done.slot];
        if (!*slot || **slot == *lang) {
          slot = &lang;
        } else {
          nodes[done.node].lang = lang;
        }
      }
    }
  }
  tree_.lang = *slots.front();
}

library::SourceResult<pdfw::TagTree> TagBuilder::finish() && {
  const auto fatal = [&] {
    lib::Diagnostics out;
    out.push_back(std::move(*fatal_));
    return std::unexpected(std::move(out));
  };
  if (fatal_) return fatal();
  if (!open_.empty() || !unfinished_.empty())
    return std::unexpected(
        lib::at_span(lib::internal_error("tags weren't properly closed"), lib::Span::detached()));
  place_logical_children();
  if (fatal_) return fatal();
  splice_holders();
  flatten_described();
  wrap_loose_content();
  // Paragraphs and continuations that hold no content (a paragraph of artifacts only,
  // say) are left out, children settled before their parents with an explicit stack. A
  // node reached twice keeps its first place only.
  auto& nodes = tree_.nodes;
  enum class Seen : std::uint8_t { No, Open, Done };
  std::vector<Seen> seen(nodes.size(), Seen::No);
  std::vector<bool> alive(nodes.size(), false);
  const auto settle = [&](std::size_t n) {
    auto& kids = nodes[n].kids;
    std::erase_if(kids, [&](const pdfw::TagKid& k) {
      return k.kind == pdfw::TagKid::Kind::Node && (k.index >= nodes.size() || !alive[k.index]);
    });
    alive[n] = !kids.empty() || !weak_[n];
    seen[n] = Seen::Done;
  };
  std::vector<std::pair<std::size_t, std::size_t>> stack;  // (node, next kid)
  for (std::size_t r : tree_.root) {
    if (r >= nodes.size() || seen[r] != Seen::No) continue;
    seen[r] = Seen::Open;
    stack.emplace_back(r, 0);
    while (!stack.empty()) {
      auto& [n, next] = stack.back();
      const auto& kids = nodes[n].kids;
      if (next < kids.size()) {
        const pdfw::TagKid k = kids[next++];
        if (k.kind != pdfw::TagKid::Kind::Node || k.index >= nodes.size()) continue;
        // A second mention keeps what the first settled; an ancestor (a cycle) is not
        // alive yet and so is dropped.
        if (seen[k.index] == Seen::No) {
          seen[k.index] = Seen::Open;
          stack.emplace_back(k.index, 0);
        }
        continue;
      }
      settle(n);
      stack.pop_back();
    }
  }
  std::erase_if(tree_.root, [&](std::size_t n) { return n >= nodes.size() || !alive[n]; });
  place_inline_in_groups();
  resolve_languages();
  // What the walk met comes first, then what the settled tree breaks, in reading order;
  // last what the file's standard finds missing.
  if (ua1_) check_tree();
  for (const std::size_t n : missing_alt_)
    if (!described_[n])
      errors_.push_back(lib::SourceDiagnostic::error(
                            spans_[n], lib::SharedString("PDF/UA-1 error: missing alt text"))
                            .with_hints({lib::SharedString(
                                "make sure your images and equations have alt text")}));
  if (!errors_.empty()) return std::unexpected(std::move(errors_));
  return std::move(tree_);
}

}  // namespace morvane::pdf
