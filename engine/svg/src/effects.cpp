/*
 * Builds the objects that elements refer to by id: clip paths, masks, filters and marker bodies,
 * and places markers along a path. The four builders share one pattern: look in the cache, check
 * the tag, swap the element chain for one that ends at the referenced element, convert its
 * content, then restore the chain and store the result. The `in_progress` set ends reference
 * cycles, and the element budget limits how much filters, feImage references and markers can add.
 * A null result means that the reference gives nothing to use.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "convert.hpp"

namespace morvane::svg::detail {

namespace {

// A missing or unrecognised keyword gives the fallback, which differs from one attribute to
// another. The comparison is case-sensitive.
Units units_of(const std::string* v, Units fallback) {
  if (v == nullptr) return fallback;
  const auto t = trim(*v);
  if (t == "userSpaceOnUse") return Units::UserSpaceOnUse;
  if (t == "objectBoundingBox") return Units::ObjectBoundingBox;
  return fallback;
}

// Takes the id out of `in_progress` on every way out of the scope. Create it only after `enter`
// has succeeded: after a failed `enter` it would erase the entry that an outer call still needs.
struct Guard {
  std::set<std::uint32_t>& s;
  std::uint32_t id;
  ~Guard() { s.erase(id); }
};

// A region attribute: a fraction in object units, a user length otherwise.
double region(const Converter& c, std::string_view name, Units units, Axis axis, double fallback) {
  const auto* v = c.own(name);
  if (v == nullptr) return fallback;
  auto l = parse_length(*v);
  if (!l) return fallback;
  // In object units "20%" and "0.2" both give 0.2. No viewport is involved, since the fraction
  // refers to the box of the element the effect is used on.
  if (units == Units::ObjectBoundingBox)
    return l->unit == LengthUnit::Percent ? l->number / 100 : l->number;
  return c.to_user(*l, axis);
}

}  // namespace

// Returns the cached clip or builds it. Null results are not stored, because a failure caused by a
// cycle or by the depth limit depends on the references open at that moment.
std::shared_ptr<const ClipPath> Converter::clip_path(std::uint32_t id) {
  if (auto it = clips.find(id); it != clips.end()) return it->second;
  if (doc.at(id).tag != "clipPath" || !enter(id)) return nullptr;
  Guard guard{in_progress, id};
  const auto saved = chain;
  // `own` and `prop` now read from the clip path, with the root as its only ancestor, so nothing
  // inherits from the element being clipped. Each return below this line has to put `saved` back
  // first.
  chain.assign({0, id});
  auto clip = std::make_shared<ClipPath>();
  if (const auto* v = own("id")) clip->id = *v;
  clip->units = units_of(own("clipPathUnits"), Units::UserSpaceOnUse);
  if (const auto* t = own("transform")) clip->transform = parse_transform(*t).value_or(Transform{});
  if (const auto* c = own("clip-path"); c != nullptr && trim(*c) != "none") {
    const std::uint32_t cid = doc.by_ref(*c);
    clip->clip = cid != kNone ? clip_path(cid) : nullptr;
    // A nested clip that cannot be resolved makes this one fail as well, instead of leaving a clip
    // that cuts away less than asked.
    if (!clip->clip) {
      chain = saved;
      return nullptr;
    }
  }
  auto root = std::make_shared<Group>();
  // Only shapes, text and uses of them count; their clip-rule is their fill rule and
  // their paint does not matter.
  for (std::uint32_t ch : doc.at(id).children) {
    const std::string& tag = doc.at(ch).tag;
    if (tag.empty() || tag == "g" || tag == "image" || tag == "svg" || tag == "switch") continue;
    Group tmp;
    // A counter and not a flag, because converting a child may lead into another clip path before
    // this one is finished.
    ++in_clip;
    element(ch, tmp);
    --in_clip;
    root->children.insert(root->children.end(), std::make_move_iterator(tmp.children.begin()),
                          std::make_move_iterator(tmp.children.end()));
  }
  // Walks the groups with an explicit stack. The pointers stay valid because no child list grows
  // or shrinks during the walk; only the paint of paths is changed.
  std::vector<Node*> stack;
  for (auto& n : root->children) stack.push_back(&n);
  while (!stack.empty()) {
    Node* n = stack.back();
    stack.pop_back();
    if (auto* p = std::get_if<Path>(&n->v)) {
      // The fill rule is already the clip rule (see `element`).
      const FillRule rule = p->fill ? p->fill->rule : FillRule::NonZero;
      // The clip is the filled outline alone: strokes go, and each path gets an opaque fill even
      // if it had none, keeping just its fill rule.
      p->stroke.reset();
      p->fill = Fill{Paint{Color{}}, 1, rule};
    } else if (auto* g = std::get_if<Group>(&n->v)) {
      for (auto& c : g->children) stack.push_back(&c);
    }
  }
  chain = saved;
  clip->root = std::move(root);
  clips.emplace(id, clip);
  return clip;
}

// Follows the same steps as `clip_path`. A region without area yields null, and that result is not
// cached.
std::shared_ptr<const Mask> Converter::mask(std::uint32_t id) {
  if (auto it = masks.find(id); it != masks.end()) return it->second;
  if (doc.at(id).tag != "mask" || !enter(id)) return nullptr;
  Guard guard{in_progress, id};
  const auto saved = chain;
  chain.assign({0, id});
  auto m = std::make_shared<Mask>();
  if (const auto* v = own("id")) m->id = *v;
  m->units = units_of(own("maskUnits"), Units::ObjectBoundingBox);
  m->content_units = units_of(own("maskContentUnits"), Units::UserSpaceOnUse);
  const bool obb = m->units == Units::ObjectBoundingBox;
  // The default region reaches 10% beyond each side. In object units that is -0.1 and 1.2; in user
  // units the same percentages are taken of the viewport, so a width of 200 gives x = -20 and w =
  // 240.
  const double x = region(*this, "x", m->units, Axis::X,
                          obb ? -0.1 : to_user({-10, LengthUnit::Percent}, Axis::X));
  const double y = region(*this, "y", m->units, Axis::Y,
                          obb ? -0.1 : to_user({-10, LengthUnit::Percent}, Axis::Y));
  const double w = region(*this, "width", m->units, Axis::X,
                          obb ? 1.2 : to_user({120, LengthUnit::Percent}, Axis::X));
  const double h = region(*this, "height", m->units, Axis::Y,
                          obb ? 1.2 : to_user({120, LengthUnit::Percent}, Axis::Y));
  if (w <= 0 || h <= 0) {
    chain = saved;
    return nullptr;
  }
  // The rectangle holds corners, not a size, hence x + w and y + h.
  m->rect = {x, y, x + w, y + h, true};
  if (const auto* t = own("mask-type"); t != nullptr && trim(*t) == "alpha")
    m->kind = Mask::Kind::Alpha;
  if (const auto* nested = own("mask"); nested != nullptr && trim(*nested) != "none") {
    const std::uint32_t mid = doc.by_ref(*nested);
    if (mid != kNone) m->mask = mask(mid);
  }
  auto root = std::make_shared<Group>();
  // Converts the children of chain.back(), so it has to run before the chain is restored.
  children(*root);
  m->root = std::move(root);
  chain = saved;
  masks.emplace(id, m);
  return m;
}

// The reference is entered only just before the primitives are built, as nothing earlier can lead
// back to this filter. A region without area still gives a filter, marked invalid and with no
// primitives, where `mask` would give null.
std::shared_ptr<const Filter> Converter::filter(std::uint32_t id) {
  if (auto it = filters.find(id); it != filters.end()) return it->second;
  if (doc.at(id).tag != "filter") return nullptr;
  const auto saved = chain;
  chain.assign({0, id});
  auto f = std::make_shared<Filter>();
  if (const auto* v = own("id")) f->id = *v;
  f->units = units_of(own("filterUnits"), Units::ObjectBoundingBox);
  f->primitive_units = units_of(own("primitiveUnits"), Units::UserSpaceOnUse);
  const bool obb = f->units == Units::ObjectBoundingBox;
  const double x = region(*this, "x", f->units, Axis::X,
                          obb ? -0.1 : to_user({-10, LengthUnit::Percent}, Axis::X));
  const double y = region(*this, "y", f->units, Axis::Y,
                          obb ? -0.1 : to_user({-10, LengthUnit::Percent}, Axis::Y));
  const double w = region(*this, "width", f->units, Axis::X,
                          obb ? 1.2 : to_user({120, LengthUnit::Percent}, Axis::X));
  const double h = region(*this, "height", f->units, Axis::Y,
                          obb ? 1.2 : to_user({120, LengthUnit::Percent}, Axis::Y));
  f->rect = {x, y, x + w, y + h, w > 0 && h > 0};
  // The colour space the primitives work in is inherited from the filter's ancestors.
  const std::string* space = prop("color-interpolation-filters", true);
  // The lambda receives itself as an argument so that it can recurse into child elements, such as
  // the nodes of an feMerge.
  auto primitive = [&](auto& self, std::uint32_t pid) -> FilterPrimitive {
    const Element& e = doc.at(pid);
    FilterPrimitive p;
    p.kind = e.tag;
    // `in` first and `in2` second, whatever their order in the element.
    const std::string *in = nullptr, *in2 = nullptr;
    // Set once the primitive names a colour space of its own. "inherit" does not count: that
    // attribute is dropped, and the filter's inherited value is added after the loop.
    bool spaced = false;
    for (const auto& a : e.attrs) {
      if (a.name == "in" || a.name == "in2") {
        (a.name == "in" ? in : in2) = &a.value;
      } else if (a.name == "result") {
        p.result = std::string(trim(a.value));
      } else if (a.name == "x" || a.name == "y" || a.name == "width" || a.name == "height") {
        auto l = parse_length(a.value);
        // A length that does not parse leaves the field unset, as if the attribute were absent.
        if (!l) continue;
        const double v = f->primitive_units == Units::ObjectBoundingBox
                             ? (l->unit == LengthUnit::Percent ? l->number / 100 : l->number)
                             : to_user(*l, a.name == "x" || a.name == "width" ? Axis::X : Axis::Y);
        (a.name == "x" ? p.x : a.name == "y" ? p.y : a.name == "width" ? p.width : p.height) = v;
      } else if (a.name == "flood-color" || a.name == "lighting-color") {
        // Colours reach the drawing as #rrggbbaa, currentColor resolved.
        std::optional<Rgba> c;
        if (trim(a.value) == "currentColor") {
          // The primitive is not on the chain, which ends at the filter, so its own `color` is
          // looked up here before `current_color` searches the chain.
          const std::string* own_color = e.attr("color");
          c = own_color ? parse_color(*own_color) : std::nullopt;
          if (!c) c = Rgba{current_color(), 1};
        } else {
          c = parse_color(a.value);
        }
        if (!c) continue;
        // Room for '#', eight digits and the terminator. The alpha is clamped first so that it
        // fits two digits: 0.5 becomes 128, written "80".
        char hex[10];
        std::snprintf(hex, sizeof hex, "#%02x%02x%02x%02x", c->color.r, c->color.g, c->color.b,
                      static_cast<unsigned>(std::lround(std::clamp(c->alpha, 0.0, 1.0) * 255)));
        p.attributes.emplace_back(a.name, hex);
      } else {
        if (a.name == "color-interpolation-filters") spaced = trim(a.value) != "inherit";
        if (spaced || a.name != "color-interpolation-filters")
          p.attributes.emplace_back(a.name, a.value);
      }
    }
    // Inputs are told apart by position. With only `in2` given, an empty first entry is added so
    // that `in2` still comes second.
    if (in != nullptr || in2 != nullptr) p.inputs.emplace_back(in ? trim(*in) : "");
    if (in2 != nullptr) p.inputs.emplace_back(trim(*in2));
    if (!spaced && space != nullptr)
      p.attributes.emplace_back("color-interpolation-filters", *space);
    for (std::uint32_t c : e.children)
      if (!doc.at(c).is_text() && doc.at(c).tag.starts_with("fe"))
        p.children.push_back(self(self, c));
    if (p.kind == "feImage") fe_image(pid, p);
    return p;
  };
  // An feImage showing an element that this filter filters would never end: inside it
  // the filter names nothing, so that element draws nothing there.
  if (!enter(id)) {
    chain = saved;
    return nullptr;
  }
  struct Leave {
    std::set<std::uint32_t>& s;
    std::uint32_t id;
    ~Leave() { s.erase(id); }
  } leave{in_progress, id};
  if (f->rect.valid) {
    for (std::uint32_t c : doc.at(id).children) {
      // The tag test comes first, so text and other elements cost no budget. Once the budget is
      // spent, the remaining primitives are left out.
      if (doc.at(c).tag.starts_with("fe") && spend(1))
        f->primitives.push_back(primitive(primitive, c));
    }
  }
  chain = saved;
  filters.emplace(id, f);
  return f;
}

// Fills in `p.element` for a reference within the document or `p.raster` for an image. On failure
// both are left as they were, and the primitive itself remains.
void Converter::fe_image(std::uint32_t pid, FilterPrimitive& p) {
  const std::string* href = doc.at(pid).attr("href");
  if (href == nullptr) return;
  const std::string_view ref = trim(*href);
  if (ref.starts_with('#')) {
    const std::uint32_t target = doc.by_ref(ref);
    // The whole subtree is charged before the conversion starts, so content that is shown
    // repeatedly is paid for each time.
    if (target == kNone || !spend(subtree_size(doc, target, kMaxElements))) return;
    // The element keeps its own cascade: the chain is its ancestors, not the filter's.
    const auto saved = chain;
    // Converting the target may change the viewport, so its size is kept along with the chain and
    // put back afterwards.
    const double sw = vp_w, sh = vp_h;
    chain.clear();
    // Collects ancestors from the inside out and then reverses them, since the chain runs from the
    // root inwards. The size test bounds the walk in a very deep tree.
    for (std::uint32_t a = doc.at(target).parent; a != kNone && chain.size() <= 256;
         a = doc.at(a).parent)
      chain.push_back(a);
    std::reverse(chain.begin(), chain.end());
    if (chain.empty()) chain.push_back(target);  // the root itself: drawn as its content
    auto g = std::make_shared<Group>();
    // Normally the chain ends at the target's parent, and `element` pushes the target itself. If
    // the target is the root it is already on the chain, so only its children are converted.
    if (chain.back() != target) {
      element(target, *g);
    } else {
      children(*g);
    }
    chain = saved;
    vp_w = sw;
    vp_h = sh;
    if (!g->children.empty()) p.element = std::move(g);
    return;
  }
  std::optional<NestedImage> img;
  // For data URLs a caller's resolver replaces the built-in one. Other references are left
  // entirely to the caller: without `resolve_string` no image is loaded.
  if (ref.starts_with("data:")) {
    img = options.resolve_data ? options.resolve_data(ref, options) : resolve_data_url(ref);
  } else if (options.resolve_string) {
    img = options.resolve_string(ref, options);
  }
  if (!img) return;
  auto i = std::make_shared<Image>();
  if (const auto* par = doc.at(pid).attr("preserveAspectRatio"))
    i->aspect = parse_aspect(*par).value_or(AspectRatio{});
  i->kind = img->kind;
  i->data = std::move(img->data);
  p.raster = std::move(i);
}

namespace {

// The flags are needed because 0 is a valid direction and cannot stand for a missing segment.
struct Vertex {
  Point at;
  double in = 0, out = 0;  // directions in radians of the incoming and outgoing segments
  bool has_in = false, has_out = false;
};

// The vertices of a path with the directions markers are oriented by.
std::vector<Vertex> vertices(const PathData& p) {
  std::vector<Vertex> out;
  // Index of the next unread point. Move and Line use one point, Cubic three and Close none, and
  // each case must advance by just that number or the later verbs read the wrong points.
  std::size_t pi = 0;
  Point cur{}, start{};
  std::size_t start_index = 0;
  auto dir = [](Point a, Point b) { return std::atan2(b.y - a.y, b.x - a.x); };
  for (Verb v : p.verbs) {
    switch (v) {
      case Verb::Move:
        cur = start = p.points[pi++];
        start_index = out.size();
        out.push_back({cur});
        break;
      case Verb::Line: {
        const Point n = p.points[pi++];
        if (!out.empty()) {
          out.back().out = dir(cur, n);
          out.back().has_out = true;
        }
        out.push_back({n, dir(cur, n), 0, true, false});
        cur = n;
        break;
      }
      case Verb::Cubic: {
        const Point c1 = p.points[pi], c2 = p.points[pi + 1], n = p.points[pi + 2];
        pi += 3;
        // A control point lying on its end point gives no direction, so the next distinct one is
        // used. For a curve from (0,0) with controls (0,0) and (5,5) to (10,0), the outgoing
        // direction is taken towards (5,5).
        const Point a = (c1 == cur) ? (c2 == cur ? n : c2) : c1;
        const Point b = (c2 == n) ? (c1 == n ? cur : c1) : c2;
        if (!out.empty()) {
          out.back().out = dir(cur, a);
          out.back().has_out = true;
        }
        out.push_back({n, dir(b, n), 0, true, false});
        cur = n;
        break;
      }
      case Verb::Close:
        // Closing adds a vertex at the start point, so a triangle of three points yields four
        // vertices. The first and the last share the closing segment as incoming and the first
        // segment as outgoing, and so get the same angle.
        if (start_index < out.size()) {
          const double d = dir(cur, start);
          if (!out.empty()) {
            out.back().out = d;
            out.back().has_out = true;
          }
          Vertex end{start, d, out[start_index].out, true, out[start_index].has_out};
          out[start_index].in = d;
          out[start_index].has_in = true;
          out.push_back(end);
        }
        // A segment that follows without a Move continues from the start of the closed subpath.
        cur = start;
        break;
    }
  }
  return out;
}

// Halfway between the two directions, turning the short way. Coming in at 170 degrees and leaving
// at -170, the difference of -340 wraps to 20 and the result is 180; without the wrap it would be
// 0, pointing backwards. At an open end the single known direction is used.
double bisect(const Vertex& v) {
  if (!v.has_in) return v.out;
  if (!v.has_out) return v.in;
  double d = v.out - v.in;
  while (d > std::numbers::pi) d -= 2 * std::numbers::pi;
  while (d < -std::numbers::pi) d += 2 * std::numbers::pi;
  return v.in + d / 2;
}

}  // namespace

// An empty size is cached as an empty optional, so such a marker is examined once. A wrong tag or
// a cycle is not stored. The returned pointer refers to a map entry, which stays in place when
// later markers are added.
const Converter::MarkerBody* Converter::marker_body(std::uint32_t mid) {
  if (auto it = marker_bodies.find(mid); it != marker_bodies.end())
    return it->second ? &*it->second : nullptr;
  if (doc.at(mid).tag != "marker" || !enter(mid)) return nullptr;
  Guard guard{in_progress, mid};
  const auto saved = chain;
  chain.assign({0, mid});
  std::optional<MarkerBody> made;
  const double mw = length_attr("markerWidth", Axis::X, 3),
               mh = length_attr("markerHeight", Axis::Y, 3);
  if (mw > 0 && mh > 0) {
    MarkerBody m;
    Transform content;
    if (const auto* vb = own("viewBox")) {
      const auto n = parse_number_list(*vb);
      if (n.size() == 4 && n[2] > 0 && n[3] > 0) {
        AspectRatio aspect;
        if (const auto* par = own("preserveAspectRatio"))
          aspect = parse_aspect(*par).value_or(AspectRatio{});
        // Stays the identity unless `viewBox` has four numbers with a positive width and height.
        content =
            view_box_transform({n[0], n[1], n[0] + n[2], n[1] + n[3], true}, aspect, 0, 0, mw, mh);
      }
    }
    // The reference point is mapped into the marker's viewport, because `markers` subtracts it
    // outside the content transform. With a 10 by 10 viewBox in a 3 by 3 marker, refX 5 becomes
    // 1.5.
    m.ref = content.apply({length_attr("refX", Axis::X, 0), length_attr("refY", Axis::Y, 0)});
    const auto* units = own("markerUnits");
    m.stroke_units = !(units != nullptr && trim(*units) == "userSpaceOnUse");
    const auto* orient = own("orient");
    m.orient = orient == nullptr ? "0" : std::string(trim(*orient));
    m.body.transform = content;
    children(m.body);
    m.size = subtree_size(doc, mid, kMaxElements);
    // The marker's viewport clips its content unless overflow shows it.
    const auto* overflow = own("overflow");
    if (overflow == nullptr || (trim(*overflow) != "visible" && trim(*overflow) != "auto")) {
      auto clip = std::make_shared<ClipPath>();
      auto root = std::make_shared<Group>();
      Path r;
      r.fill = Fill{Paint{Color{}}, 1, FillRule::NonZero};
      r.data.verbs = {Verb::Move, Verb::Line, Verb::Line, Verb::Line, Verb::Close};
      // The rectangle is in viewport units, after the viewBox mapping. It therefore belongs on the
      // group around the body, where `markers` puts it, and not on the body itself.
      r.data.points = {{0, 0}, {mw, 0}, {mw, mh}, {0, mh}};
      root->children.push_back(Node{std::move(r)});
      clip->root = std::move(root);
      m.clip = std::move(clip);
    }
    made = std::move(m);
  }
  chain = saved;
  auto& slot = marker_bodies[mid];
  slot = std::move(made);
  return slot ? &*slot : nullptr;
}

void Converter::markers(const PathData& path, Group& out) {
  const std::string* names[3] = {prop("marker-start", true), prop("marker-mid", true),
                                 prop("marker-end", true)};
  if (names[0] == nullptr && names[1] == nullptr && names[2] == nullptr) return;
  const auto verts = vertices(path);
  if (verts.empty()) return;
  const double stroke_width = number_prop("stroke-width", true, 1);
  for (int which = 0; which < 3; ++which) {
    if (names[which] == nullptr) continue;
    const std::uint32_t mid = doc.by_ref(*names[which]);
    if (mid == kNone) continue;
    const MarkerBody* m = marker_body(mid);
    if (m == nullptr) continue;
    const double scale = m->stroke_units ? stroke_width : 1;
    const std::string_view o = m->orient;
    // The half-open ranges are vertex 0 for start, 1 to n - 2 for mid and n - 1 for end. With a
    // single vertex the mid range is empty, and start and end both fall on that vertex.
    const std::size_t first = which == 0 ? 0 : which == 2 ? verts.size() - 1 : 1;
    const std::size_t last = which == 0 ? 1 : which == 2 ? verts.size() : verts.size() - 1;
    for (std::size_t i = first; i < last && !too_large; ++i) {
      double angle = 0;
      if (o == "auto" || o == "auto-start-reverse") {
        angle = bisect(verts[i]) * 180 / std::numbers::pi;
        // Only the start marker is turned round; at the other positions this keyword acts like
        // "auto".
        if (o == "auto-start-reverse" && which == 0) angle += 180;
      } else {
        std::string_view t = o;
        // An angle that cannot be read counts as 0.
        angle = read_number(t).value_or(0);
      }
      // Each placement holds its own copy of the body, so the marker's full size is charged per
      // vertex.
      if (!spend(m->size)) break;
      Group g;
      // Applied to a point from the last factor to the first: the reference point moves to the
      // origin, the marker is scaled and rotated about it, and the result is carried to the
      // vertex. In another order the reference point would miss the vertex.
      g.transform = Transform::translate(verts[i].at.x, verts[i].at.y)
                        .then_after(Transform::rotate(angle))
                        .then_after(Transform::scale(scale, scale))
                        .then_after(Transform::translate(-m->ref.x, -m->ref.y));
      g.clip = m->clip;
      g.children.push_back(Node{m->body});
      out.children.push_back(Node{std::move(g)});
    }
  }
}

}  // namespace morvane::svg::detail
