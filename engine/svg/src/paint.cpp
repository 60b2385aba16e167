/*
 * Builds the paint for a gradient or pattern element, once per element, and keeps it in `servers`
 * for later uses. Attributes and content are looked up separately along the href chain, so one
 * element may take its units from a second and its stops from a third. While stops or pattern
 * children are read, `chain` is pointed at them and afterwards put back.
 */
#include <algorithm>

#include "convert.hpp"

namespace morvane::svg::detail {

namespace {

// The first element along the href chain (cycles cut) that has `name`.
const std::string* inherited_attr(const Document& doc, std::uint32_t id, std::string_view name) {
  // Each visited id is remembered, so two elements that refer to each other end the walk with null
  // instead of looping.
  std::set<std::uint32_t> seen;
  while (id != kNone && seen.insert(id).second) {
    const Element& e = doc.at(id);
    if (const auto* v = e.attr(name)) return v;
    const auto* href = e.attr("href");
    id = href == nullptr ? kNone : doc.by_ref(*href);
  }
  return nullptr;
}

// The first element along the href chain with element children of tag `child` (any
// element when empty).
std::uint32_t content_source(const Document& doc, std::uint32_t id, std::string_view child) {
  // The content comes whole from one element: the nearest with a fitting child supplies it, and
  // children are not merged along the chain.
  std::set<std::uint32_t> seen;
  while (id != kNone && seen.insert(id).second) {
    const Element& e = doc.at(id);
    for (std::uint32_t c : e.children)
      if (!doc.at(c).is_text() && (child.empty() || doc.at(c).tag == child)) return id;
    const auto* href = e.attr("href");
    id = href == nullptr ? kNone : doc.by_ref(*href);
  }
  return kNone;
}

Units units_of(const std::string* v, Units fallback) {
  if (v == nullptr) return fallback;
  const auto t = trim(*v);
  if (t == "userSpaceOnUse") return Units::UserSpaceOnUse;
  if (t == "objectBoundingBox") return Units::ObjectBoundingBox;
  return fallback;
}

}  // namespace

std::optional<Paint> Converter::server(std::uint32_t id) {
  // Only finished paints are stored, so an element that gave none is tried again at its next use.
  if (auto it = servers.find(id); it != servers.end()) return it->second;
  const std::string& tag = doc.at(id).tag;
  if (tag != "linearGradient" && tag != "radialGradient" && tag != "pattern") return std::nullopt;
  // This comes before `done` is built, so a refused id is not erased from in_progress by the call
  // that was refused.
  if (!enter(id)) return std::nullopt;
  // Takes the id out of in_progress on every return from here on, the early ones included.
  struct Done {
    std::set<std::uint32_t>& s;
    std::uint32_t id;
    ~Done() { s.erase(id); }
  } done{in_progress, id};

  auto attr = [&](std::string_view name) { return inherited_attr(doc, id, name); };
  const Units units =
      units_of(attr(tag == "pattern" ? "patternUnits" : "gradientUnits"), Units::ObjectBoundingBox);
  // Numbers in object units are fractions; in user space, lengths of the viewport.
  auto coord = [&](std::string_view name, Axis axis, double fallback) {
    const auto* v = attr(name);
    if (v == nullptr) return fallback;
    auto l = parse_length(*v);
    if (!l) return fallback;
    // In object units "50%" and "0.5" both give 0.5, and any other unit is dropped.
    if (units == Units::ObjectBoundingBox)
      return l->unit == LengthUnit::Percent ? l->number / 100 : l->number;
    return to_user(*l, axis);
  };
  Transform transform;
  if (const auto* t = attr(tag == "pattern" ? "patternTransform" : "gradientTransform"))
    transform = parse_transform(*t).value_or(Transform{});

  if (tag == "pattern") {
    auto p = std::make_shared<Pattern>();
    if (const auto* v = doc.at(id).attr("id")) p->id = *v;
    p->units = units;
    // The default is the opposite of that for patternUnits: the tile is placed by the painted
    // object's box, but its content is in user space.
    p->content_units = units_of(attr("patternContentUnits"), Units::UserSpaceOnUse);
    p->transform = transform;
    const double x = coord("x", Axis::X, 0), y = coord("y", Axis::Y, 0);
    const double w = coord("width", Axis::X, 0), h = coord("height", Axis::Y, 0);
    if (w <= 0 || h <= 0) return std::nullopt;
    p->rect = {x, y, x + w, y + h, true};
    if (const auto* vb = attr("viewBox")) {
      const auto n = parse_number_list(*vb);
      // A viewBox that is malformed or has no area is ignored. "10 20 30 40" becomes the edges 10,
      // 20, 40, 60.
      if (n.size() == 4 && n[2] > 0 && n[3] > 0)
        p->view_box = Rect{n[0], n[1], n[0] + n[2], n[1] + n[3], true};
    }
    if (const auto* par = attr("preserveAspectRatio"))
      p->aspect = parse_aspect(*par).value_or(AspectRatio{});
    auto root = std::make_shared<Group>();
    const std::uint32_t src = content_source(doc, id, "");
    if (src != kNone) {
      const auto saved = chain;
      // The content is converted as if it stood directly under element 0, so it takes its
      // inherited properties from there and not from the shape being painted.
      chain.assign({0, src});
      children(*root);
      chain = saved;
    }
    p->root = std::move(root);
    Paint paint{std::shared_ptr<const Pattern>(std::move(p))};
    servers.emplace(id, paint);
    return paint;
  }

  std::vector<Stop> stops;
  const std::uint32_t src = content_source(doc, id, "stop");
  if (src != kNone) {
    const auto saved = chain;
    for (std::uint32_t c : doc.at(src).children) {
      if (doc.at(c).tag != "stop") continue;
      // own, current_color and opacity_prop take no element, so `chain` must name this stop before
      // they are called.
      chain.assign({0, c});
      Stop s;
      if (const auto* off = own("offset")) {
        if (auto l = parse_length(*off))
          s.offset = l->unit == LengthUnit::Percent ? l->number / 100 : l->number;
      }
      s.offset = std::clamp(s.offset, 0.0, 1.0);
      // Offsets may not go backwards: after a stop at 0.6, one at 0.4 is moved up to 0.6. The
      // clamp comes first, so the result stays within 0 to 1.
      if (!stops.empty()) s.offset = std::max(s.offset, stops.back().offset);
      if (const auto* sc = own("stop-color")) {
        if (trim(*sc) == "currentColor")
          s.color = current_color();
        else if (auto rgba = parse_color(*sc)) {
          s.color = rgba->color;
          s.opacity = rgba->alpha;
        }
      }
      // Multiplies into the alpha of the colour: an alpha of 0.5 with a stop-opacity of 0.5 gives
      // 0.25.
      s.opacity *= opacity_prop("stop-opacity", false);
      stops.push_back(s);
    }
    chain = saved;
  }
  if (stops.empty()) return std::nullopt;
  // One stop paints its colour everywhere: a gradient from it to itself keeps its opacity.
  if (stops.size() == 1) {
    stops.push_back(stops.front());
    stops.back().offset = 1;
  }
  Spread spread = Spread::Pad;
  if (const auto* sm = attr("spreadMethod")) {
    const auto t = trim(*sm);
    spread = t == "reflect" ? Spread::Reflect : t == "repeat" ? Spread::Repeat : Spread::Pad;
  }
  std::string sid;
  if (const auto* v = doc.at(id).attr("id")) sid = *v;
  Paint paint;
  if (tag == "linearGradient") {
    auto g = std::make_shared<LinearGradient>();
    g->id = sid;
    g->units = units;
    g->transform = transform;
    g->spread = spread;
    g->stops = std::move(stops);
    g->x1 = coord("x1", Axis::X, 0);
    g->y1 = coord("y1", Axis::Y, 0);
    // Both defaults mean the full width, as 1 in object units or as the viewport's width in user
    // space.
    g->x2 = coord("x2", Axis::X, units == Units::ObjectBoundingBox ? 1 : vp_w);
    g->y2 = coord("y2", Axis::Y, 0);
    paint.v = std::shared_ptr<const LinearGradient>(std::move(g));
  } else {
    auto g = std::make_shared<RadialGradient>();
    g->id = sid;
    g->units = units;
    g->transform = transform;
    g->spread = spread;
    g->stops = std::move(stops);
    // Zero stands for user space here, where the defaults below come from the viewport instead of
    // the fraction 0.5.
    const double half = units == Units::ObjectBoundingBox ? 0.5 : 0;
    g->cx = coord("cx", Axis::X, half != 0 ? half : vp_w / 2);
    g->cy = coord("cy", Axis::Y, half != 0 ? half : vp_h / 2);
    g->r = coord("r", Axis::Diagonal,
                 half != 0 ? half : to_user({50, LengthUnit::Percent}, Axis::Diagonal));
    // The focus falls back to the centre, so cx and cy must be set before this.
    g->fx = coord("fx", Axis::X, g->cx);
    g->fy = coord("fy", Axis::Y, g->cy);
    g->fr = coord("fr", Axis::Diagonal, 0);
    if (g->r <= 0) {
      Paint last{g->stops.back().color};
      servers.emplace(id, last);
      return last;
    }
    paint.v = std::shared_ptr<const RadialGradient>(std::move(g));
  }
  servers.emplace(id, paint);
  return paint;
}

}  // namespace morvane::svg::detail
