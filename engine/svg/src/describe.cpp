/*
 * Prints a converted tree as indented plain text, one line per item, with two spaces for each
 * level of depth. `describe` writes the size line and the font faces, then hands the root group to
 * `Writer`, which recurses through groups and appends to a single string. Most attributes at their
 * default value are left out, so a line shows mainly what departs from the defaults.
 */
#include <cstdio>
#include <string>

#include "morvane/svg/svg.hpp"

namespace morvane::svg {

namespace {

// Seven significant digits hide differences in the last bits of a double. Values below 5e-7 in
// size become plain 0, so -1e-9 prints as "0" and not as "-1e-09", and a negative zero loses its
// sign.
std::string num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.7g", std::abs(v) < 5e-7 ? 0.0 : v);
  return buf;
}

// Corners are stored but a size is printed: corners (10, 20) and (40, 60) give "10 20 30x40". An
// invalid rectangle prints "none".
std::string rect(const Rect& r) {
  if (!r.valid) return "none";
  return num(r.x0) + " " + num(r.y0) + " " + num(r.width()) + "x" + num(r.height());
}

std::string hex(Color c) {
  // Exactly '#', six digits and the terminator.
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c.r, c.g, c.b);
  return buf;
}

std::string paint(const Paint& p) {
  if (const auto* c = std::get_if<Color>(&p.v)) return hex(*c);
  if (const auto* g = std::get_if<std::shared_ptr<const LinearGradient>>(&p.v))
    return "linear(#" + (*g)->id + ", " + std::to_string((*g)->stops.size()) + " stops)";
  if (const auto* g = std::get_if<std::shared_ptr<const RadialGradient>>(&p.v))
    return "radial(#" + (*g)->id + ", " + std::to_string((*g)->stops.size()) + " stops)";
  // The last case is taken as a pattern without a test, so a new kind of paint needs its own
  // branch above; std::get would throw on it.
  return "pattern(#" + std::get<std::shared_ptr<const Pattern>>(p.v)->id + ")";
}

std::string transform(const Transform& t) {
  return "matrix(" + num(t.a) + " " + num(t.b) + " " + num(t.c) + " " + num(t.d) + " " + num(t.e) +
         " " + num(t.f) + ")";
}

struct Writer {
  std::string out;

  void line(int depth, const std::string& s) {
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
    out += s;
    out += '\n';
  }

  // The order of the parts is fixed, so equal groups give equal lines. Children are written one
  // level deeper.
  void group(const Group& g, int depth, const Transform& ctm) {
    std::string s = "group";
    if (!g.id.empty()) s += " #" + g.id;
    if (!g.transform.is_identity()) s += " " + transform(g.transform);
    if (g.opacity != 1) s += " opacity " + num(g.opacity);
    if (g.clip) s += " clip" + (g.clip->id.empty() ? std::string() : " #" + g.clip->id);
    if (g.mask)
      s += std::string(" mask") + (g.mask->kind == Mask::Kind::Alpha ? " alpha" : "") +
           (g.mask->id.empty() ? std::string() : " #" + g.mask->id);
    for (const auto& f : g.filters)
      s += " filter #" + f->id + " (" + std::to_string(f->primitives.size()) + ")";
    if (g.blend != "normal") s += " blend " + g.blend;
    line(depth, s);
    const Transform inner = ctm.then_after(g.transform);
    for (const auto& n : g.children) node(n, depth + 1, inner);
  }

  void node(const Node& n, int depth, const Transform& ctm) {
    if (const auto* g = std::get_if<Group>(&n.v)) return group(*g, depth, ctm);
    if (const auto* p = std::get_if<Path>(&n.v)) {
      std::string s = "path";
      if (!p->id.empty()) s += " #" + p->id;
      s += " bbox " + rect(p->data.bounds());
      s += " fill " + (p->fill ? paint(p->fill->paint) : std::string("none"));
      if (p->fill && p->fill->opacity != 1) s += " " + num(p->fill->opacity);
      if (p->fill && p->fill->rule == FillRule::EvenOdd) s += " evenodd";
      if (p->stroke) s += " stroke " + paint(p->stroke->paint) + " " + num(p->stroke->width);
      if (!p->visible) s += " hidden";
      return line(depth, s);
    }
    if (const auto* i = std::get_if<Image>(&n.v)) {
      // Indexed by the numeric value of the image kind, so the order here must follow the enum,
      // and a new kind needs an entry.
      static const char* kinds[] = {"png", "jpeg", "gif", "webp"};
      return line(depth, std::string("image") + (i->id.empty() ? "" : " #" + i->id) + " " +
                             kinds[static_cast<int>(i->kind)] + " " + rect(i->view) + " " +
                             std::to_string(i->data.bytes.size()) + " bytes");
    }
    const auto& t = std::get<Text>(n.v);
    line(depth, "text" + (t.id.empty() ? std::string() : " #" + t.id));
    for (const auto& ch : t.chunks) {
      line(depth + 1, "chunk at " + num(ch.x) + " " + num(ch.y) + (ch.text_path ? " on path" : ""));
      for (const auto& sp : ch.spans) {
        std::string fams;
        for (const auto& f : sp.families) fams += (fams.empty() ? "" : ", ") + ("\"" + f + "\"");
        std::string s = "span \"" + sp.text + "\" [" + fams + "] " + num(sp.font_size) + " " +
                        std::to_string(sp.weight);
        // Each run names the face that draws one range of the span. The number is the id listed in
        // the "face" lines at the top.
        for (const auto& r : sp.runs)
          s += " face " + std::to_string(r.face) + " " + std::to_string(r.start) + ".." +
               std::to_string(r.end);
        line(depth + 2, s);
      }
    }
  }
};

}  // namespace

std::string describe(const Tree& tree) {
  Writer w;
  w.line(0, "size " + num(tree.width) + "x" + num(tree.height) + " viewbox " + rect(tree.view_box));
  // Without a font database there are no face lines.
  if (tree.fontdb) {
    for (FaceId id = 0; id < tree.fontdb->size(); ++id) {
      const Face* f = tree.fontdb->face(id);
      w.line(0, "face " + std::to_string(id) + " \"" +
                    (f->families.empty() ? "" : f->families[0].first) + "\" " +
                    std::to_string(f->weight));
    }
  }
  w.group(tree.root, 0, Transform{});
  return w.out;
}

}  // namespace morvane::svg
