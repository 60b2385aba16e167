/*
 * Walks the document's elements and appends groups, paths, images and text to the output tree.
 * element() handles one element and calls children() for containers, and a `use` sends it into the
 * element referred to. The chain holds the elements being converted, with the current one last,
 * and attribute lookups depend on that. Viewport sizes are replaced while nested content is
 * converted and put back afterwards. Once too_large is set, the walk unwinds without adding
 * further elements.
 */
#include "convert.hpp"

#include <algorithm>
#include <cmath>

namespace morvane::svg::detail {

namespace {

bool is_shape(std::string_view t) {
  return t == "path" || t == "rect" || t == "circle" || t == "ellipse" || t == "line" ||
         t == "polyline" || t == "polygon";
}

bool is_container(std::string_view t) { return t == "g" || t == "a" || t == "switch"; }

// Whether the conditional attributes of a `switch` child let it through.
bool passes(const Element& e, const Options& options) {
  // The attribute's presence is enough to refuse the child, whatever it lists.
  if (const auto* ext = e.attr("requiredExtensions"); ext != nullptr) return false;
  if (const auto* lang = e.attr("systemLanguage")) {
    std::string_view list = *lang;
    while (!list.empty()) {
      const auto comma = list.find(',');
      const std::string_view item = trim(list.substr(0, comma));
      list.remove_prefix(comma == std::string_view::npos ? list.size() : comma + 1);
      for (const auto& l : options.languages) {
        const std::string_view want = l;
        // Matches whole subtags in either direction: "en-US" and "en" match each other, but "eng"
        // does not match "en" because no hyphen follows the shared part.
        if (item == want ||
            (item.starts_with(want) && item.size() > want.size() && item[want.size()] == '-') ||
            (want.starts_with(item) && want.size() > item.size() && want[item.size()] == '-'))
          return true;
      }
    }
    return false;
  }
  return true;
}

}  // namespace

// Counts an element and its descendants, leaving out text nodes. It uses its own stack instead of
// recursion and stops once past the cap, so the result is at most cap + 1.
std::size_t subtree_size(const Document& doc, std::uint32_t id, std::size_t cap) {
  std::size_t n = 0;
  std::vector<std::uint32_t> stack{id};
  while (!stack.empty() && n <= cap) {
    const std::uint32_t i = stack.back();
    stack.pop_back();
    ++n;
    for (std::uint32_t c : doc.at(i).children)
      if (!doc.at(c).is_text()) stack.push_back(c);
  }
  return n;
}

void Converter::children(Group& out) {
  const std::uint32_t self = chain.back();
  const bool is_switch = doc.at(self).tag == "switch";
  for (std::uint32_t c : doc.at(self).children) {
    if (too_large) return;
    const Element& e = doc.at(c);
    if (e.is_text()) continue;
    if (is_switch) {
      if (!passes(e, options)) continue;
      element(c, out);
      // A switch ends at the first child that passes, even if that child turns out to draw
      // nothing.
      return;
    }
    element(c, out);
  }
}

// Fills the group's effects from the current element. False means the element must not be drawn,
// and the group may then be half filled, so element() drops it.
bool Converter::effects(Group& g) {
  g.opacity = opacity_prop("opacity", false);
  if (const auto* c = own("clip-path"); c != nullptr && trim(*c) != "none") {
    const std::uint32_t cid = doc.by_ref(*c);
    g.clip = cid != kNone ? clip_path(cid) : nullptr;
    // A clip that names nothing hides the element, as browsers do.
    if (!g.clip) return false;
  }
  if (const auto* m = own("mask"); m != nullptr && trim(*m) != "none") {
    const std::uint32_t mid = doc.by_ref(*m);
    g.mask = mid != kNone ? mask(mid) : nullptr;
    if (!g.mask) return false;
  }
  if (const auto* f = own("filter"); f != nullptr && trim(*f) != "none") {
    // Takes each url(...) in written order, so "url(#a) url(#b)" stores a, then b. Text between
    // them is skipped, and one reference that fails hides the whole element.
    std::string_view list = *f;
    while (!list.empty()) {
      const auto open = list.find("url(");
      if (open == std::string_view::npos) break;
      const auto close = list.find(')', open);
      const std::uint32_t fid = doc.by_ref(
          list.substr(open, close == std::string_view::npos ? list.size() : close - open + 1));
      // A filter that names nothing draws nothing.
      auto flt = fid != kNone ? filter(fid) : nullptr;
      if (!flt) return false;
      g.filters.push_back(std::move(flt));
      list.remove_prefix(close == std::string_view::npos ? list.size() : close + 1);
    }
  }
  if (const auto* b = own("mix-blend-mode")) g.blend = std::string(trim(*b));
  if (const auto* iso = own("isolation")) g.isolate = trim(*iso) == "isolate";

  return true;
}

void Converter::element(std::uint32_t id, Group& out) {
  // The depth limit bounds the recursion through nested elements and uses; deeper content is left
  // out without an error.
  if (too_large || chain.size() > 256) return;
  chain.push_back(id);
  // Pops the chain on every early return below, so the caller finds its own element at the back
  // again.
  struct Pop {
    std::vector<std::uint32_t>& c;
    ~Pop() { c.pop_back(); }
  } pop{chain};
  const Element& e = doc.at(id);
  const std::string& tag = e.tag;
  if (const auto* d = own("display"); d != nullptr && trim(*d) == "none") return;
  // Tags outside this set draw nothing when the walk meets them. A symbol is one of them, so its
  // content appears only through a `use`.
  const bool drawn = is_shape(tag) || is_container(tag) || tag == "use" || tag == "svg" ||
                     tag == "image" || tag == "text";
  if (!drawn) return;
  if (!spend(1)) return;

  Group g;
  if (const auto* v = own("id")) g.id = *v;
  if (const auto* t = own("transform")) {
    if (auto tr = parse_transform(*t)) g.transform = *tr;
  }
  if (!effects(g)) return;

  // A leaf without effects joins its parent directly.
  const bool leaf = !is_container(tag) && tag != "use" && tag != "svg";
  const bool plain = g.transform.is_identity() && g.opacity == 1 && !g.clip && !g.mask &&
                     g.filters.empty() && g.blend == "normal" && !g.isolate;
  // Other elements build into g, which is appended to the parent at the end.
  Group& into = leaf && plain ? out : g;
  if (is_container(tag)) {
    children(g);
  } else if (tag == "use") {
    const auto* href = own("href");
    const std::uint32_t target = href == nullptr ? kNone : doc.by_ref(*href);
    if (target == kNone) return;
    // A use inside what it instantiates would never end.
    if (std::find(chain.begin(), chain.end(), target) != chain.end()) return;
    // The chain misses document ancestors when an outer use jumped into the middle of a subtree.
    // Walking the parents finds a target that encloses this use there too.
    for (std::uint32_t p = doc.at(chain.back()).parent; p != kNone; p = doc.at(p).parent)
      if (p == target) return;
    // Charged before expanding, because uses that refer to other uses can multiply a small
    // document into a huge tree.
    if (!spend(subtree_size(doc, target, kMaxElements))) return;
    // The offset belongs to the content, not to the use itself (its CTM leaves it out).
    const Transform offset =
        Transform::translate(length_attr("x", Axis::X, 0), length_attr("y", Axis::Y, 0));
    const Element& t = doc.at(target);
    if (t.tag == "symbol" || t.tag == "svg") {
      // For an svg target, -1 marks a size the use does not give, and the target's own is taken
      // instead. With width 40 on the svg, a use without a width gives 40 and a use with width 60
      // gives 60. A symbol falls back to the viewport.
      const double w = length_attr("width", Axis::X, t.tag == "svg" ? -1 : vp_w);
      const double h = length_attr("height", Axis::Y, t.tag == "svg" ? -1 : vp_h);
      chain.push_back(target);
      Group inner;
      inner.transform = offset;
      const double ow = length_attr("width", Axis::X, vp_w),
                   oh = length_attr("height", Axis::Y, vp_h);
      const double vw = w >= 0 ? w : ow, vh = h >= 0 ? h : oh;
      if (t.tag == "svg") {
        // Both offsets add up: x of 10 on the use and 5 on the svg put the content at 15.
        inner.transform = inner.transform.then_after(
            Transform::translate(length_attr("x", Axis::X, 0), length_attr("y", Axis::Y, 0)));
      }
      if (const auto* vb = own("viewBox")) {
        const auto n = parse_number_list(*vb);
        if (n.size() == 4 && n[2] > 0 && n[3] > 0) {
          AspectRatio aspect;
          if (const auto* par = own("preserveAspectRatio"))
            aspect = parse_aspect(*par).value_or(AspectRatio{});
          inner.transform = inner.transform.then_after(view_box_transform(
              {n[0], n[1], n[0] + n[2], n[1] + n[3], true}, aspect, 0, 0, vw, vh));
        }
      }
      // Lengths inside the target resolve against its own viewport, and siblings after the use
      // need the old one back.
      const double sw = vp_w, sh = vp_h;
      vp_w = vw;
      vp_h = vh;
      children(inner);
      vp_w = sw;
      vp_h = sh;
      chain.pop_back();
      g.children.push_back(Node{std::move(inner)});
    } else if (offset.is_identity()) {
      element(target, g);
    } else {
      Group inner;
      // The offset gets its own group so that it stays apart from the transform of the use, which
      // is on g.
      inner.transform = offset;
      element(target, inner);
      g.children.push_back(Node{std::move(inner)});
    }
  } else if (tag == "svg") {
    const double x = length_attr("x", Axis::X, 0), y = length_attr("y", Axis::Y, 0);
    const double w = length_attr("width", Axis::X, vp_w), h = length_attr("height", Axis::Y, vp_h);
    // An empty viewport draws nothing, whereas an unusable viewBox below is merely ignored.
    if (w <= 0 || h <= 0) return;
    // The translation comes before the view box mapping in the product, so x and y count in the
    // parent's units and are not scaled by it.
    g.transform = g.transform.then_after(Transform::translate(x, y));
    if (const auto* vb = own("viewBox")) {
      const auto n = parse_number_list(*vb);
      if (n.size() == 4 && n[2] > 0 && n[3] > 0) {
        AspectRatio aspect;
        if (const auto* par = own("preserveAspectRatio"))
          aspect = parse_aspect(*par).value_or(AspectRatio{});
        g.transform = g.transform.then_after(
            view_box_transform({n[0], n[1], n[0] + n[2], n[1] + n[3], true}, aspect, 0, 0, w, h));
      }
    }
    const double sw = vp_w, sh = vp_h;
    vp_w = w;
    vp_h = h;
    children(g);
    vp_w = sw;
    vp_h = sh;
  } else if (tag == "image") {
    image(into);
  } else if (tag == "text") {
    text(into);
  } else {
    Path p;
    p.data = shape();
    if (p.data.empty()) return;
    if (const auto* vis = prop("visibility", true))
      p.visible = trim(*vis) != "hidden" && trim(*vis) != "collapse";
    p.fill = fill();
    p.stroke = stroke();
    if (const auto* order = prop("paint-order", true)) {
      const auto t = trim(*order);
      const auto fpos = t.find("fill"), spos = t.find("stroke");
      // True when stroke is named before fill or without it: "stroke" and "markers stroke"
      // qualify, "fill stroke" and "normal" do not.
      p.stroke_first =
          spos != std::string_view::npos && (fpos == std::string_view::npos || spos < fpos);
    }
    if (const auto* v = own("id")) p.id = *v;
    const bool marked =
        (tag == "path" || tag == "line" || tag == "polyline" || tag == "polygon") &&
        (prop("marker-start", true) || prop("marker-mid", true) || prop("marker-end", true));
    std::optional<PathData> outline;
    // Copied before p is moved into the tree, since markers() still needs the outline. Markers are
    // added after the path and so lie above it.
    if (marked) outline = p.data;
    into.children.push_back(Node{std::move(p)});
    if (outline) markers(*outline, into);
  }
  // A plain leaf has already been added to the parent, so g is unused here.
  if (&into == &out) return;
  // A leaf that produced nothing leaves no wrapper behind, but containers are kept even when
  // empty.
  if (!g.children.empty() || !leaf) out.children.push_back(Node{std::move(g)});
}

}  // namespace morvane::svg::detail
