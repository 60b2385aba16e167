// The document: pages as they are drawn, then the trees and dictionaries that close it.

#include <cmath>

#include "state.hpp"

namespace morvane::pdfw {

using detail::Array;
using detail::Dict;
using detail::name;
using detail::Obj;
using detail::Ref;

namespace {

// The fan-out of the page tree, both for pages in a leaf and for nodes under a parent. `end_page`
// picks a page's leaf with it and `write_page_tree` fills the leaves with it, so both must use the
// same value.
constexpr std::size_t kPagesPerNode = 64;
// `start_page` raises smaller positive sides to this; zero, negative and non-finite sides are
// refused instead.
constexpr float kMinSide = 3;

// PDF has no way to write NaN or infinity as a number.
float finite_or_zero(float v) { return std::isfinite(v) ? v : 0.0f; }

// The letters are PDF's own names and their case matters: `r` numbers pages as iv, `R` as IV.
const char* label_style(LabelStyle s) {
  switch (s) {
    case LabelStyle::Decimal:
      return "D";
    case LabelStyle::LowerRoman:
      return "r";
    case LabelStyle::UpperRoman:
      return "R";
    case LabelStyle::LowerLetters:
      return "a";
    case LabelStyle::UpperLetters:
      return "A";
  }
  // Reached only by a value outside the enumerators.
  return "D";
}

const char* relationship(AssociationKind k) {
  switch (k) {
    case AssociationKind::Source:
      return "Source";
    case AssociationKind::Data:
      return "Data";
    case AssociationKind::Alternative:
      return "Alternative";
    case AssociationKind::Supplement:
      return "Supplement";
    case AssociationKind::Unspecified:
      return "Unspecified";
  }
  return "Unspecified";
}

// The label a page gets by continuing `prev`, which starts at page `from`.
PageLabel continued(const PageLabel& prev, std::size_t from, std::size_t page) {
  // Style and prefix carry over and only the number moves on: a label starting at 5 on page 10
  // becomes 7 on page 12. Without a style there is no number, so the label simply repeats.
  PageLabel out = prev;
  if (prev.style) {
    // Added in 64 bits so that a start near the 32-bit limit cannot wrap to a small number; past
    // the limit the start is dropped.
    const std::uint64_t start = std::uint64_t{prev.start.value_or(1)} + (page - from);
    out.start = start <= 0xFFFFFFFFu
                    ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(start))
                    : std::nullopt;
  }
  return out;
}

// Brings labels that would look the same on the page into one form, so that `write_labels` can
// compare them directly.
PageLabel normalised(PageLabel l) {
  if (l.start && *l.start == 0) l.start.reset();
  // Comes after the zero test, so a styled label with start 0 ends up starting at 1.
  if (l.style && !l.start) l.start = 1;
  if (l.prefix && l.prefix->empty()) l.prefix.reset();
  return l;
}

}  // namespace

// Builds the Resources dictionary of a page, tiling or group. Categories without entries are left
// out, so a surface that uses nothing gets an empty dictionary.
detail::Dict Resources::dict() const {
  Dict d;
  auto add = [&](const char* key, const std::map<std::string, Ref>& m) {
    if (m.empty()) return;
    Dict inner;
    // A map is walked in key order, so the same resources are written in the same order whatever
    // order they were added in.
    for (const auto& [k, v] : m) inner.emplace_back(k, v);
    d.emplace_back(key, std::move(inner));
  };
  add("Font", font);
  add("XObject", xobject);
  add("ExtGState", ext_gstate);
  add("Pattern", pattern);
  add("ColorSpace", color_space);
  add("Shading", shading);
  return d;
}

// The root's number is reserved here, but its object is written last in `write_page_tree`, once
// the nodes below it are known. `file` is built from the `settings` member, not the parameter, so
// `settings` must be declared before it in Impl.
Document::Impl::Impl(Settings s) : settings(s), file(settings) { pages_root = file.alloc(); }

namespace {
// Frees an outline without recursion. Left to the destructors, each nested level would add stack
// frames and a very deep outline could overflow the stack. Children are moved to `pending` before
// their parent dies, so an item has none left when it is destroyed.
void dismantle(std::vector<OutlineItem>&& items) {
  std::vector<OutlineItem> pending = std::move(items);
  while (!pending.empty()) {
    OutlineItem item = std::move(pending.back());
    pending.pop_back();
    for (auto& child : item.children) pending.push_back(std::move(child));
    item.children.clear();
  }
}
}  // namespace

Document::Impl::~Impl() {
  // Done by hand here because the member's own destructor, which runs after this body, would
  // recurse through the levels.
  dismantle(std::move(outline));
  detail::free_cmyk_transform(cmyk_to_srgb);
}

Document::Document(Settings settings) : impl_(std::make_unique<Impl>(settings)) {}
Document::~Document() = default;
// Only the pointer moves. The Impl stays where it is on the heap, so the `doc` and `owner`
// pointers held by surfaces, tilings and groups still point to it.
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;

// The first destination under a name stays. A second one is refused and also remembered, so
// `finish()` fails even when the caller ignores the result.
bool Document::add_destination(std::string n, XyzDestination destination) {
  const bool added = impl_->destinations.emplace(std::move(n), destination).second;
  if (!added) impl_->duplicate_destination = true;
  return added;
}

std::expected<void, Error> Document::start_page(const PageSettings& page) {
  auto& d = *impl_;
  // Checked before `end_page()`, so a refused size leaves the page being drawn open and unchanged.
  if (!std::isfinite(page.width) || !std::isfinite(page.height) || !(page.width > 0) ||
      !(page.height > 0)) {
    return std::unexpected(
        Error{.kind = ErrorKind::InvalidPageSize, .message = "invalid page size"});
  }
  // Must run before `page_refs` grows, because `end_page` takes the last entry there as the page
  // it is closing.
  end_page();
  const float w = std::max(kMinSide, page.width), h = std::max(kMinSide, page.height);
  // The number, height and label lists grow together, one entry per page, and share the page
  // index. The heights are kept because links and destinations are flipped only in `finish()`.
  d.page_refs.push_back(d.file.alloc());
  d.page_heights.push_back(h);
  d.labels.push_back(page.label);
  d.page_height = h;
  auto s = std::make_unique<Surface::Impl>();
  s->doc = &d;
  // The same matrix as the `cm` written below, and the two must agree. On a page 800 high, a point
  // 100 from the top lands at y = 700.
  s->ctm = {1, 0, 0, -1, 0, h};
  // Our surfaces measure from the top left, y downwards.
  s->content = "1 0 0 -1 0 ";
  detail::append_number(s->content, h);
  s->content += " cm\n";
  // Taken after the matrix is written, so it is the length of a page with nothing drawn on it.
  d.page_start_size = s->content.size();
  d.page = detail::Access::make_surface(std::move(s));
  d.page_annots.clear();
  d.page_width = w;
  d.trim_box = page.trim_box;
  return {};
}

Surface& Document::surface() {
  auto& d = *impl_;
  if (!d.page) {
    // Drawing with no page open goes to a surface nobody writes.
    auto s = std::make_unique<Surface::Impl>();
    s->doc = &d;
    // Replaced on each call, so nothing drawn on an earlier one carries over.
    d.scratch = detail::Access::make_surface(std::move(s));
    return *d.scratch;
  }
  return *d.page;
}

// Ties a link to the open page and returns its index in `links`, or nothing when no page is open.
// Only the object number is reserved now, so that the page's Annots can name it; `write_links`
// makes the annotation itself during `finish()`.
std::optional<std::size_t> Document::add_link(Link link) {
  auto& d = *impl_;
  if (!d.page) return std::nullopt;
  const Ref ref = d.file.alloc();
  d.page_annots.push_back(ref);
  d.links.push_back({ref, d.page_refs.size() - 1, std::move(link)});
  return d.links.size() - 1;
}

// Writes the open page, content stream first and then the page dictionary. With no page open it
// writes nothing, which lets `start_page` and `finish_pages` call it without asking.
void Document::end_page() {
  auto& d = *impl_;
  // Comes before the early return, so a recording is dropped even when no page is open.
  d.recording.reset();
  if (!d.page) return;
  auto& s = detail::Access::surface(*d.page);
  detail::close_stream(s);
  const std::size_t index = d.page_refs.size() - 1;
  const Ref contents = d.file.alloc();
  // Drawing after a replay would have made the kept compression stale.
  static const std::shared_ptr<detail::KeptDeflate> kNone;
  const auto& kept = s.kept && s.content.size() == s.kept_size ? s.kept : kNone;
  // The page's content goes with the page: handed over, not copied.
  if (!s.replayed) {
    // Nothing was replayed, so the surface's own string is the whole content.
    d.file.write_stream_taken(contents, {}, std::move(s.content), detail::StreamData::Content,
                              kept);
  } else if (s.content.empty()) {
    // A replay with nothing drawn after it: the text is passed as a view, since it belongs to the
    // replayed recording and not to this page.
    d.file.write_stream(contents, {}, std::string_view(s.replayed->content),
                        detail::StreamData::Content, kept);
  } else {
    // Replayed and then drawn on. The replayed text goes first, because later operators paint over
    // earlier ones.
    std::string joined;
    joined.reserve(s.replayed->content.size() + s.content.size());
    joined += s.replayed->content;
    joined += s.content;
    d.file.write_stream_taken(contents, {}, std::move(joined), detail::StreamData::Content, kept);
  }
  // Page index 63 gives 63 / 64 = 0 and shares leaf 0, while index 64 gives 1 and adds a leaf. The
  // number is needed now for the page's Parent, although the leaf is written only in
  // `write_page_tree`.
  if (index / kPagesPerNode >= d.page_parents.size()) d.page_parents.push_back(d.file.alloc());
  const float h = d.page_height;
  Dict page{{"Type", name("Page")},
            {"Parent", d.page_parents[index / kPagesPerNode]},
            {"MediaBox", detail::rect_array(0, 0, d.page_width, h)}};
  if (d.trim_box) {
    const auto& t = *d.trim_box;
    // PDF measures from the bottom, so the two y edges trade places: on a page 800 high, y0 = 20
    // and y1 = 700 become 780 and 100, and the lower one is written first.
    page.emplace_back("TrimBox",
                      detail::rect_array(finite_or_zero(t.x0), h - finite_or_zero(t.y1),
                                         finite_or_zero(t.x1), h - finite_or_zero(t.y0)));
  }
  page.emplace_back("Resources", s.resources.dict());
  page.emplace_back("Contents", contents);
  if (d.page_mcids > 0) {
    // The page index doubles as the page's key in the structure's parent tree.
    page.emplace_back("StructParents", static_cast<std::int64_t>(index));
    page.emplace_back("Tabs", name("S"));
  }
  // Grown first, so the assignment below is in range and the flags of earlier pages stay.
  d.page_marked.resize(index + 1, false);
  d.page_marked[index] = d.page_mcids > 0;
  d.page_mcids = 0;
  if (!d.page_annots.empty()) {
    Array annots;
    for (auto r : d.page_annots) annots.push_back(r);
    page.emplace_back("Annots", std::move(annots));
  }
  d.file.write(d.page_refs[index], std::move(page));
  // Last, because `s` refers to the surface that this destroys.
  d.page.reset();
}

void Document::set_tag_tree(TagTree tree) { impl_->tags = std::move(tree); }

Surface Document::start_tiling(float width, float height) {
  impl_->spoil_recording();
  auto s = std::make_unique<Surface::Impl>();
  s->doc = impl_.get();
  // A width or height that is zero, negative or not finite becomes 1, so the cell's BBox has an
  // area.
  s->tiling_width = std::isfinite(width) && width > 0 ? width : 1.0f;
  s->tiling_height = std::isfinite(height) && height > 0 ? height : 1.0f;
  return detail::Access::make_surface(std::move(s));
}

Tiling Document::end_tiling(Surface&& cell) {
  auto& s = detail::Access::surface(cell);
  // A surface of another document is refused with an empty result: its resources name object
  // numbers of that document's file.
  if (s.doc != impl_.get()) return {};
  detail::close_stream(s);
  auto impl = std::make_shared<Tiling::Impl>();
  impl->owner = impl_.get();
  impl->width = s.tiling_width;
  impl->height = s.tiling_height;
  impl->form = impl_->file.alloc();
  Dict form{{"Type", name("XObject")},
            {"Subtype", name("Form")},
            {"BBox", detail::rect_array(0, 0, impl->width, impl->height)},
            {"Resources", s.resources.dict()}};
  impl_->file.write_stream(impl->form, std::move(form), s.content, detail::StreamData::Content);
  // Swapped with an empty string instead of cleared, because clearing keeps the memory and the
  // caller's surface may live on.
  std::string().swap(s.content);
  return detail::Access::make_tiling(std::move(impl));
}

Surface Document::start_group(GroupSettings settings) {
  impl_->spoil_recording();
  auto s = std::make_unique<Surface::Impl>();
  s->doc = impl_.get();
  // Held on the surface until `end_group`, which needs the settings to write the form.
  s->group = settings;
  return detail::Access::make_surface(std::move(s));
}

Group Document::end_group(Surface&& content) {
  auto& s = detail::Access::surface(content);
  // Refused for the same reason as in `end_tiling`.
  if (s.doc != impl_.get()) return {};
  detail::close_stream(s);
  auto impl = std::make_shared<Group::Impl>();
  impl->owner = impl_.get();
  impl->bbox = s.group.bbox;
  impl->form = impl_->file.alloc();
  detail::write_group_form(*impl_, impl->form, s.group, s.resources, s.content);
  std::string().swap(s.content);
  return detail::Access::make_group(std::move(impl));
}

EmbedResult Document::embed_file(EmbeddedFile f) {
  auto& d = *impl_;
  // Both refusals come before any object number is reserved, so a refused file leaves the document
  // as it was.
  if (f.mime && !mime_valid(*f.mime)) return EmbedResult::InvalidMime;
  if (d.files.contains(f.name)) return EmbedResult::DuplicateName;
  static const std::vector<std::uint8_t> kEmpty;
  // A file without data is embedded with zero bytes.
  const auto& data = f.data ? *f.data : kEmpty;
  const std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
  // The size of the plain bytes, whether or not they are compressed below.
  Dict params{{"Size", data.size()}};
  if (f.modification_date)
    params.emplace_back("ModDate", detail::str(detail::pdf_date(*f.modification_date)));
  Dict stream{{"Type", name("EmbeddedFile")}};
  if (f.mime) stream.emplace_back("Subtype", name(*f.mime));
  stream.emplace_back("Params", std::move(params));
  const Ref file_ref = d.file.alloc();
  // Compressed now, so only the compressed bytes stay in memory.
  if (f.compress.value_or(true) && d.file.compress()) {
    d.file.write_deflated(file_ref, std::move(stream), detail::deflate(bytes));
  } else {
    // `Encoded` passes the bytes through without a filter; in a readable file `write_stream` turns
    // them into hex.
    d.file.write_stream(file_ref, std::move(stream), bytes, detail::StreamData::Encoded);
  }
  Dict filedict{{"Type", name("Filespec")},
                {"F", detail::text(f.name)},
                {"UF", detail::text(f.name)},
                {"EF", Dict{{"F", file_ref}, {"UF", file_ref}}},
                {"AFRelationship", name(relationship(f.relationship))}};
  if (f.description) filedict.emplace_back("Desc", detail::text(*f.description));
  const Ref filedict_ref = d.file.alloc();
  d.file.write(filedict_ref, std::move(filedict));
  // The same file specification is reached in two ways: by name through the EmbeddedFiles tree,
  // and through the catalog's AF array.
  d.files.emplace(f.name, filedict_ref);
  d.attached.push_back({f.location, f.description.has_value(), f.mime.has_value()});
  d.associated_files.push_back(filedict_ref);
  return EmbedResult::Added;
}

void Document::set_outline(std::vector<OutlineItem> outline) {
  // The old outline is taken apart first, since the assignment below would otherwise destroy it
  // recursively.
  dismantle(std::move(impl_->outline));
  impl_->outline = std::move(outline);
}
void Document::set_metadata(Metadata metadata) { impl_->metadata = std::move(metadata); }

namespace {

// Makes an XYZ destination with y flipped to PDF's upward axis. A page index past the last page
// gives a null object, which callers test for so they can leave the destination out.
Obj xyz(const Document::Impl& d, const XyzDestination& dest) {
  if (dest.page >= d.page_refs.size()) return {};
  const float x = finite_or_zero(dest.point.x);
  const float top = d.page_heights[dest.page] - finite_or_zero(dest.point.y);
  // The closing null stands for the zoom and leaves the reader's current one alone.
  return Array{d.page_refs[dest.page], name("XYZ"), x, top, Obj{}};
}

// Builds the tree from the leaves up, grouping nodes by 64 until a level is small enough to hang
// from the root. For 5000 pages there are 79 leaves, then 2 nodes above them, and those 2 are the
// root's kids.
void write_page_tree(Document::Impl& d) {
  auto& file = d.file;
  struct Node {
    Ref ref;
    // Pages anywhere beneath the node, not its direct kids, as PDF's Count requires.
    std::size_t count = 0;
    std::vector<Ref> kids;
  };
  // Level 0: the leaves made as pages ended, each over up to 64 pages.
  std::vector<std::vector<Node>> levels(1);
  for (std::size_t i = 0; i < d.page_parents.size(); ++i) {
    Node n{d.page_parents[i], 0, {}};
    // The last leaf may be short: with 70 pages, leaf 1 holds pages 64 to 69.
    for (std::size_t p = i * kPagesPerNode;
         p < std::min(d.page_refs.size(), (i + 1) * kPagesPerNode); ++p)
      n.kids.push_back(d.page_refs[p]);
    n.count = n.kids.size();
    levels[0].push_back(std::move(n));
  }
  while (levels.back().size() > kPagesPerNode) {
    std::vector<Node> up;
    // Refers into `levels`, so the new level is built apart and pushed only after the loop;
    // pushing earlier could move what this points to.
    const auto& below = levels.back();
    for (std::size_t i = 0; i < below.size(); i += kPagesPerNode) {
      Node n{file.alloc(), 0, {}};
      for (std::size_t k = i; k < std::min(below.size(), i + kPagesPerNode); ++k) {
        n.kids.push_back(below[k].ref);
        n.count += below[k].count;
      }
      up.push_back(std::move(n));
    }
    levels.push_back(std::move(up));
  }
  for (std::size_t l = 0; l < levels.size(); ++l) {
    for (std::size_t i = 0; i < levels[l].size(); ++i) {
      // The same division that grouped the nodes finds the parent again; nodes of the top level
      // hang from the root.
      const Ref parent =
          l + 1 < levels.size() ? levels[l + 1][i / kPagesPerNode].ref : d.pages_root;
      Array kids;
      for (auto r : levels[l][i].kids) kids.push_back(r);
      file.write(levels[l][i].ref, Dict{{"Type", name("Pages")},
                                        {"Parent", parent},
                                        {"Kids", std::move(kids)},
                                        {"Count", levels[l][i].count}});
    }
  }
  Array kids;
  for (const auto& n : levels.back()) kids.push_back(n.ref);
  // The root alone has no Parent. A document without pages gets an empty Kids array and Count 0.
  file.write(
      d.pages_root,
      Dict{{"Type", name("Pages")}, {"Kids", std::move(kids)}, {"Count", d.page_refs.size()}});
}

void write_links(Document::Impl& d) {
  // Makes one annotation from its index. It only reads the document, since `write_each` calls it
  // for every link and the object numbers were reserved in `add_link`.
  const auto annotation = [&](std::size_t i) {
    const auto& pending = d.links[i];
    const Link& l = pending.link;
    const float h = d.page_heights[pending.page];
    Dict a{{"Type", name("Annot")}, {"Subtype", name("Link")}};
    Rect r = l.rect;
    Array quads;
    // Quads win over the given rectangle: Rect becomes the bounds of all their points, and `all`
    // serves only to collect those bounds.
    if (!l.quads.empty()) {
      Path all;
      for (const auto& q : l.quads) {
        for (const auto& p : q) {
          const Point flipped{finite_or_zero(p.x), h - finite_or_zero(p.y)};
          all.move_to(flipped);
          quads.push_back(flipped.x);
          quads.push_back(flipped.y);
        }
      }
      r = all.bounds();
    } else {
      // Takes the corners in any order. On a page 800 high, y0 = 700 and y1 = 20 give a bottom of
      // 100 and a top of 780.
      r = {finite_or_zero(std::min(l.rect.x0, l.rect.x1)),
           h - finite_or_zero(std::max(l.rect.y0, l.rect.y1)),
           finite_or_zero(std::max(l.rect.x0, l.rect.x1)),
           h - finite_or_zero(std::min(l.rect.y0, l.rect.y1))};
    }
    a.emplace_back("Rect", detail::rect_array(r.x0, r.y0, r.x1, r.y1));
    if (!quads.empty()) a.emplace_back("QuadPoints", std::move(quads));
    a.emplace_back("Border", Array{0, 0, 0});
    if (pending.struct_parent) a.emplace_back("StructParent", *pending.struct_parent);
    a.emplace_back("F", 4);
    switch (l.target) {
      case Link::Target::Uri:
        a.emplace_back("A", Dict{{"Type", name("Action")},
                                 {"S", name("URI")},
                                 {"URI", detail::str(l.uri_or_name)}});
        break;
      case Link::Target::Named:
        a.emplace_back("A", Dict{{"Type", name("Action")},
                                 {"S", name("GoTo")},
                                 {"D", detail::text(l.uri_or_name)}});
        break;
      case Link::Target::Xyz:
        // A destination past the last page leaves an annotation without an action; it is still
        // written, because its page already lists it.
        if (auto dest = xyz(d, l.xyz); !std::holds_alternative<std::monostate>(dest.v)) {
          a.emplace_back(
              "A", Dict{{"Type", name("Action")}, {"S", name("GoTo")}, {"D", std::move(dest)}});
        }
        break;
    }
    if (l.contents) a.emplace_back("Contents", detail::text(*l.contents));
    return Obj{std::move(a)};
  };
  d.file.write_each(
      d.links.size(), [&](std::size_t i) { return d.links[i].ref; }, annotation);
}

// Writes an entry only where a label is not what the previous entry would give by counting on.
// Three decimal pages from 1 followed by two roman ones give entries at pages 0 and 3. Page 0 gets
// one whenever any page has a label, as `prev` is still empty there.
std::optional<Ref> write_labels(Document::Impl& d) {
  bool any = false;
  for (const auto& l : d.labels) any = any || l.has_value();
  if (!any) return std::nullopt;
  std::vector<std::pair<Obj, Obj>> entries;
  std::optional<PageLabel> prev;
  std::size_t from = 0;
  for (std::size_t i = 0; i < d.labels.size(); ++i) {
    // An entry holds until the next one, so a page without a label is compared as a default label;
    // skipping it would let the earlier numbering run on.
    const PageLabel want = normalised(d.labels[i].value_or(PageLabel{}));
    if (prev && continued(*prev, from, i) == want) continue;
    Dict entry;
    if (want.style) entry.emplace_back("S", name(label_style(*want.style)));
    if (want.prefix) entry.emplace_back("P", detail::text(*want.prefix));
    // Left out when it is 1, the value readers assume.
    if (want.start && *want.start != 1)
      entry.emplace_back("St", static_cast<std::int64_t>(*want.start));
    entries.emplace_back(Obj{i}, Obj{std::move(entry)});
    prev = want;
    // Moves only with a new entry, so `continued` counts from the page where the run began.
    from = i;
  }
  return detail::write_name_tree(d.file, std::move(entries), true);
}

// Writes the outline in two passes: a walk reserves the object numbers and settles the links
// between entries, then the dictionaries are made. An empty outline writes nothing, and the
// catalog gets no Outlines.
std::optional<Ref> write_outline(Document::Impl& d) {
  if (d.outline.empty()) return std::nullopt;
  auto& file = d.file;
  const Ref root = file.alloc();
  // One list of siblings still to be walked, with the numbers already reserved for it.
  struct Work {
    const std::vector<OutlineItem>* items;
    Ref parent;
    std::vector<Ref> refs;
  };
  // Reserves numbers for a whole list at once, because an entry names the sibling after it and a
  // parent names its first and last child.
  auto refs_for = [&](const std::vector<OutlineItem>& items) {
    std::vector<Ref> r;
    for (std::size_t i = 0; i < items.size(); ++i) r.push_back(file.alloc());
    return r;
  };
  std::vector<Work> work;
  work.push_back({&d.outline, root, refs_for(d.outline)});
  // Count is the top level only, since every entry below it starts closed. First and last exist
  // because an empty outline has already returned.
  file.write(root, Dict{{"Type", name("Outlines")},
                        {"First", work.back().refs.front()},
                        {"Last", work.back().refs.back()},
                        {"Count", d.outline.size()}});
  // Numbers are given in the order the entries are met, the entries written in that
  // order too, each made on the workers from what the walk settled for it.
  struct Entry {
    // Points into the document's outline, which must not change until `write_each` is done.
    const OutlineItem* item;
    Ref ref, parent;
    std::optional<Ref> prev, next, first, last;
  };
  std::vector<Entry> entries;
  // A stack of lists instead of recursion, so deep nesting uses heap and not call stack. One list
  // is finished before any children are walked.
  while (!work.empty()) {
    // Moved out first, because pushing child lists below may reallocate `work`.
    Work w = std::move(work.back());
    work.pop_back();
    for (std::size_t i = 0; i < w.items->size(); ++i) {
      const auto& item = (*w.items)[i];
      Entry& e = entries.emplace_back(Entry{&item, w.refs[i], w.parent, {}, {}, {}, {}});
      if (i > 0) e.prev = w.refs[i - 1];
      if (i + 1 < w.refs.size()) e.next = w.refs[i + 1];
      if (!item.children.empty()) {
        auto child_refs = refs_for(item.children);
        e.first = child_refs.front();
        e.last = child_refs.back();
        work.push_back({&item.children, w.refs[i], std::move(child_refs)});
      }
    }
  }
  file.write_each(
      entries.size(), [&](std::size_t i) { return entries[i].ref; },
      [&](std::size_t i) {
        const Entry& e = entries[i];
        const OutlineItem& item = *e.item;
        Dict o{{"Title", detail::text(item.title)}, {"Parent", e.parent}};
        if (e.prev) o.emplace_back("Prev", *e.prev);
        if (e.next) o.emplace_back("Next", *e.next);
        if (e.first) {
          o.emplace_back("First", *e.first);
          o.emplace_back("Last", *e.last);
          // Closed: a negative count of the children shown when it opens.
          o.emplace_back("Count", -static_cast<std::int64_t>(item.children.size()));
        }
        // An entry whose page does not exist keeps its title and place but gets no destination.
        if (auto dest = xyz(d, item.destination); !std::holds_alternative<std::monostate>(dest.v))
          o.emplace_back("Dest", std::move(dest));
        return Obj{std::move(o)};
      });
  return root;
}

}  // namespace

// Closes the last page, then writes what pages share, such as images and fonts. The flag makes a
// second call do nothing, so it may be called ahead of `finish()`, which calls it again.
void Document::finish_pages() {
  auto& d = *impl_;
  if (d.pages_finished) return;
  d.pages_finished = true;
  end_page();
  // The last pages' content is compressed now: the objects that follow, thousands in a
  // tagged document, then go into the file as they are written instead of queueing.
  d.file.write_queued();
  if (d.error) return;
  d.paint_type3(*this);
  d.write_images();
  d.write_fonts();
}

// Uses the document up, as its error and violations are moved out to the caller. Stored errors,
// duplicate destinations and violations of the standards are reported before the page tree is
// written; size limits only show once the objects have been made.
std::expected<std::vector<std::uint8_t>, Error> Document::finish() && {
  auto& d = *impl_;
  finish_pages();
  if (d.error) return std::unexpected(std::move(*d.error));
  if (d.duplicate_destination) {
    return std::unexpected(
        Error{.kind = ErrorKind::DuplicateDestination, .message = "duplicate named destination"});
  }
  // The standards are checked before anything is written that would carry their marks.
  d.check_document();
  if (!d.violations.empty())
    return std::unexpected(
        Error{.kind = ErrorKind::Conformance, .violations = std::move(d.violations)});
  auto& file = d.file;
  write_page_tree(d);
  // The structure first: it gives the tagged annotations their parent tree keys.
  std::optional<Ref> structure;
  if (d.tags) structure = detail::write_structure(d);
  write_links(d);

  Dict catalog{{"Type", name("Catalog")}, {"Pages", d.pages_root}};
  if (auto labels = write_labels(d)) catalog.emplace_back("PageLabels", *labels);
  Dict names;
  if (!d.destinations.empty()) {
    std::vector<std::pair<Obj, Obj>> entries;
    for (const auto& [n, dest] : d.destinations) {
      auto target = xyz(d, dest);
      // Destinations to missing pages are dropped, so the tree below is made only if at least one
      // is left.
      if (std::holds_alternative<std::monostate>(target.v)) continue;
      entries.emplace_back(detail::Str{n, false}, std::move(target));
    }
    if (!entries.empty())
      names.emplace_back("Dests", detail::write_name_tree(file, std::move(entries), false));
  }
  if (!d.files.empty()) {
    std::vector<std::pair<Obj, Obj>> entries;
    for (const auto& [n, ref] : d.files) entries.emplace_back(detail::Str{n, false}, ref);
    names.emplace_back("EmbeddedFiles", detail::write_name_tree(file, std::move(entries), false));
  }
  if (!names.empty()) catalog.emplace_back("Names", std::move(names));
  // MarkInfo claims tagged content, so it goes in only together with the structure it refers to.
  if (structure) {
    catalog.emplace_back("StructTreeRoot", *structure);
    catalog.emplace_back("MarkInfo", Dict{{"Marked", true}});
  }
  if (auto outline = write_outline(d)) {
    catalog.emplace_back("Outlines", *outline);
    catalog.emplace_back("PageMode", name("UseOutlines"));
  }
  const Ref metadata = file.alloc();
  // `Plain` keeps the packet uncompressed, so tools that look for XMP in the raw file can find it.
  file.write_stream(
      metadata, Dict{{"Type", name("Metadata")}, {"Subtype", name("XML")}},
      detail::xmp_packet(d.metadata, d.settings.conformance.ua1(), d.settings.conformance.pdfa()),
      detail::StreamData::Plain);
  catalog.emplace_back("Metadata", metadata);
  if (d.settings.conformance.pdfa()) {
    // PDF/A needs the colour of its device independent colours stated: they are sRGB.
    const Ref profile = file.alloc();
    // The profile compressed ahead of time is used when there is one. Otherwise `Binary` has
    // `write_stream` deflate it, or turn it into hex when compression is off.
    if (file.compress() && !detail::srgb_profile_deflated().empty()) {
      file.write_deflated(profile, Dict{{"N", 3}}, detail::srgb_profile_deflated());
    } else {
      file.write_stream(profile, Dict{{"N", 3}}, detail::srgb_profile(),
                        detail::StreamData::Binary);
    }
    static constexpr std::string_view kSrgb = "sRGB IEC61966-2.1";
    catalog.emplace_back("OutputIntents",
                         Array{Dict{{"Type", name("OutputIntent")},
                                    {"S", name("GTS_PDFA1")},
                                    {"OutputConditionIdentifier", detail::text(std::string(kSrgb))},
                                    {"Info", detail::text(std::string(kSrgb))},
                                    {"DestOutputProfile", profile}}});
  }
  if (d.metadata.language) catalog.emplace_back("Lang", detail::text(*d.metadata.language));
  Dict viewer;
  if (d.metadata.direction == TextDirection::RightToLeft)
    viewer.emplace_back("Direction", name("R2L"));
  // PDF/UA-1 readers show the title, not the file name.
  if (d.settings.conformance.ua1()) viewer.emplace_back("DisplayDocTitle", true);
  if (!viewer.empty()) catalog.emplace_back("ViewerPreferences", std::move(viewer));
  if (!d.associated_files.empty()) {
    Array af;
    for (auto r : d.associated_files) af.push_back(r);
    catalog.emplace_back("AF", std::move(af));
  }
  const Ref catalog_ref = file.alloc(), info = file.alloc();
  // Written only now, when the numbers of all the parts it names are known.
  file.write(catalog_ref, std::move(catalog));
  file.write(info, detail::info_dict(d.metadata));
  // Serialising an object is what records an exceeded limit, so this is read after the catalog and
  // info have gone through as well.
  if (auto limit = file.limits().exceeded) {
    // Indexed by the limit's enum value, so the order here must follow the enumerators.
    static constexpr const char* kMessages[] = {
        "a PDF floating point number is larger than the allowed limit",
        "a PDF array is longer than 8191 elements", "a PDF dictionary has more than 4095 entries"};
    return std::unexpected(Error{
        .kind = ErrorKind::Limit, .message = kMessages[static_cast<int>(*limit)], .limit = *limit});
  }
  if (d.error) return std::unexpected(std::move(*d.error));
  // The flag tells a missing id from an empty one. Without an id, both parts of the file's ID come
  // from the hash of its bytes.
  return file.finish(catalog_ref, info, d.metadata.document_id.value_or(""),
                     d.metadata.document_id.has_value());
}

}  // namespace morvane::pdfw

namespace morvane::pdfw {

// A default Group is also what `end_group` returns for a surface of another document.
Group::Group() = default;
Group::~Group() = default;
Group::Group(const Group&) = default;
Group& Group::operator=(const Group&) = default;

// Likewise the empty result of `end_tiling`.
Tiling::Tiling() = default;
Tiling::~Tiling() = default;
Tiling::Tiling(const Tiling&) = default;
Tiling& Tiling::operator=(const Tiling&) = default;

}  // namespace morvane::pdfw
