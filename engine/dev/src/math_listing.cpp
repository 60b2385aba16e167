/*
 * Resolves the equations of a realized document into math items and prints them as JSON or as an
 * indented listing. `find_equations` collects equations with their style chains, `Printer` turns
 * each resolved item into a tree of `Node` values, and `write_json` or `write_listing` renders
 * that tree. The nodes own their text and numbers, so they outlive the arenas the items were
 * resolved in. Walks over items and nodes go through `parallel::grow`, because equations can nest
 * deeply.
 */
#include "math_listing.hpp"

#include <cmath>
#include <cstdio>
#include <deque>
#include <variant>

#include "morvane/library/arena.hpp"
#include "morvane/library/generated/foundations.hpp"
#include "morvane/library/generated/math.hpp"
#include "morvane/library/generated/text.hpp"
#include "morvane/library/introspection/tag.hpp"
#include "morvane/library/math/ir/resolve.hpp"
#include "morvane/parallel/stack.hpp"

namespace morvane::dev {

namespace {

namespace ir = library::math::ir;
using library::Abs;
using library::Em;

// A tree of named values, written either as JSON or as an indented listing.
struct Node;
using Value = std::variant<std::nullptr_t, bool, double, std::string, std::vector<Node>,
                           std::vector<std::pair<std::string, Node>>>;
// The variant's index serves as the type tag throughout: 0 null, 1 bool, 2 number, 3 string, 4
// list, 5 object. Tests such as `index() >= 4` mean "holds children", so reordering the
// alternatives of `Value` breaks the writers and the destructor. Objects are vectors of pairs,
// which keeps fields in the order they were set and does not merge duplicate keys.
struct Node {
  Value v;
  Node() : v(nullptr) {}
  Node(bool b) : v(b) {}                          // NOLINT
  Node(double d) : v(d) {}                        // NOLINT
  Node(std::string s) : v(std::move(s)) {}        // NOLINT
  // Needed for string literals: without it they would convert to bool, a standard conversion that
  // is preferred over building a `std::string`.
  Node(const char* s) : v(std::string(s)) {}      // NOLINT
  Node(std::vector<Node> l) : v(std::move(l)) {}  // NOLINT
  static Node object() { return Node(Value(std::vector<std::pair<std::string, Node>>{})); }
  explicit Node(Value v) : v(std::move(v)) {}
  void set(std::string key, Node value) {
    // Works only on a node made by `object()`; on any other kind `std::get` throws.
    std::get<5>(v).emplace_back(std::move(key), std::move(value));
  }
  Node(const Node&) = default;
  // Being noexcept lets a growing vector move its nodes. Otherwise it would copy them, subtrees
  // and all.
  Node(Node&&) noexcept = default;
  Node& operator=(const Node&) = default;
  Node& operator=(Node&&) noexcept = default;
  // Taken apart level by level: a listing of thousands of nested groups destroyed
  // recursively ran out of stack where frames are large (sanitized builds).
  ~Node() {
    std::vector<Node> pending;
    release(pending);
    while (!pending.empty()) {
      // `n` hands its nested children to `pending` before it dies, so its own destructor finds an
      // empty container and recursion stays shallow however deep the tree is.
      Node n = std::move(pending.back());
      pending.pop_back();
      n.release(pending);
    }
  }

 private:
  // Moves the children that hold children of their own to `pending`.
  void release(std::vector<Node>& pending) {
    if (auto* list = std::get_if<4>(&v)) {
      for (Node& c : *list)
        if (c.v.index() >= 4) pending.push_back(std::move(c));
      list->clear();
    } else if (auto* fields = std::get_if<5>(&v)) {
      for (auto& [key, c] : *fields)
        if (c.v.index() >= 4) pending.push_back(std::move(c));
      fields->clear();
    }
  }
};

std::string number(double d) {
  // JSON has no literal for these values, so they are written as strings with their quotes
  // included.
  if (!std::isfinite(d)) return d > 0 ? "\"inf\"" : d < 0 ? "\"-inf\"" : "\"nan\"";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.4f", d);
  std::string s = buf;
  while (!s.empty() && s.back() == '0') s.pop_back();
  // With four decimals there is a point in the text, which stops the stripping of zeros: 100 goes
  // from "100.0000" to "100." and then to "100", while 1.5 ends as "1.5".
  if (!s.empty() && s.back() == '.') s.pop_back();
  // Tiny negative values round to "-0.0000" and are stripped to "-0"; they print as plain zero so
  // that listings compare equal.
  if (s == "-0") s = "0";
  return s;
}

void escape(std::string& out, const std::string& s) {
  out += '"';
  for (const unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
}

void write_json(std::string& out, const Node& n);
// Does one level and calls `write_json` for the children, so every level passes through the stack
// check there.
void write_json_inner(std::string& out, const Node& n) {
  switch (n.v.index()) {
    case 0:
      out += "null";
      break;
    case 1:
      out += std::get<1>(n.v) ? "true" : "false";
      break;
    case 2:
      out += number(std::get<2>(n.v));
      break;
    case 3:
      escape(out, std::get<3>(n.v));
      break;
    case 4: {
      out += '[';
      bool first = true;
      for (const Node& c : std::get<4>(n.v)) {
        if (!first) out += ',';
        first = false;
        write_json(out, c);
      }
      out += ']';
      break;
    }
    default: {
      out += '{';
      bool first = true;
      for (const auto& [k, c] : std::get<5>(n.v)) {
        if (!first) out += ',';
        first = false;
        escape(out, k);
        out += ':';
        write_json(out, c);
      }
      out += '}';
    }
  }
}

// Takes an object node only. An object without fields also counts as all null.
bool all_null(const Node& n) {
  for (const auto& [k, c] : std::get<5>(n.v)) {
    if (c.v.index() != 0) return false;
  }
  return true;
}

void write_json(std::string& out, const Node& n) {
  // Continues on a new stack segment when the current one runs short, so nesting is not limited by
  // the thread's stack.
  parallel::grow([&] { write_json_inner(out, n); });
}

// Scalars on the line of their key; objects and lists below it, indented.
void write_listing(std::string& out, const Node& n, int depth);
// An object takes two passes: its scalar fields are gathered on one line, then its lists and
// objects follow under their keys. The relative order of the two groups can therefore differ from
// the order in which fields were set.
void write_listing_inner(std::string& out, const Node& n, int depth) {
  // Past 40 levels the indentation stops growing and names the level instead, so deep
  // trees print in linear space.
  constexpr int kMaxIndent = 40;
  // Depth 3 gives six spaces. Depth 41 gives 80 spaces followed by "[41] ".
  const std::string indent =
      depth <= kMaxIndent ? std::string(static_cast<std::size_t>(depth) * 2, ' ')
                          : std::string(kMaxIndent * 2, ' ') + "[" + std::to_string(depth) + "] ";
  if (n.v.index() == 4) {
    std::size_t k = 0;
    for (const Node& c : std::get<4>(n.v)) {
      out += indent + "- " + std::to_string(k++) + "\n";
      write_listing(out, c, depth + 1);
    }
    return;
  }
  // A bare scalar, such as a list entry, is written in its JSON form, so strings are quoted here,
  // unlike the string fields of an object below.
  if (n.v.index() != 5) {
    std::string s;
    write_json(s, n);
    out += indent + s + "\n";
    return;
  }
  std::string line;
  for (const auto& [k, c] : std::get<5>(n.v)) {
    // Null fields are left out of the listing, while JSON keeps them as null.
    if (c.v.index() == 0) continue;
    if (c.v.index() < 4) {
      std::string s;
      if (c.v.index() == 3) {
        // Strings go in raw, without quotes or escapes, so the listing is for reading and cannot
        // be parsed back reliably.
        s = std::get<3>(c.v);
      } else {
        write_json(s, c);
      }
      line += (line.empty() ? "" : " ") + k + "=" + s;
    }
  }
  out += indent + line + "\n";
  for (const auto& [k, c] : std::get<5>(n.v)) {
    if (c.v.index() < 4) continue;
    // Drops objects that say nothing, such as the stretch of a glyph with neither an x nor a y
    // part. An empty list still prints its key.
    if (c.v.index() == 5 && all_null(c)) continue;
    out += indent + "  " + k + ":\n";
    // The key already stands one level in, so its value goes two levels deeper than this object.
    write_listing(out, c, depth + 2);
  }
}

void write_listing(std::string& out, const Node& n, int depth) {
  parallel::grow([&] { write_listing_inner(out, n, depth); });
}

// This table and those of the next three functions are indexed by the enumerator's value. Their
// order must follow the enum, and a new enumerator needs its name added at the same place.
const char* class_name(ir::MathClass c) {
  static const char* const kNames[] = {"Normal",   "Alphabetic", "Binary", "Closing", "Diacritic",
                                       "Fence",    "GlyphPart",  "Large",  "Opening", "Punctuation",
                                       "Relation", "Space",      "Unary",  "Vary",    "Special"};
  return kNames[static_cast<std::size_t>(c)];
}
const char* size_name(library::MathSize s) {
  static const char* const kNames[] = {"ScriptScript", "Script", "Text", "Display"};
  return kNames[static_cast<std::size_t>(s)];
}
const char* limits_name(ir::Limits l) {
  static const char* const kNames[] = {"Never", "Display", "Always"};
  return kNames[static_cast<std::size_t>(l)];
}
const char* kind_name(ir::KindIndex k) {
  static const char* const kNames[] = {
      "Group", "Multiline", "Radical", "Fenced", "Fraction", "SkewedFraction",
      "Table", "Scripts",   "Accent",  "Cancel", "Line",     "Primes",
      "Text",  "Number",    "Glyph",   "Box",    "Mathml",   "External"};
  return kNames[static_cast<std::size_t>(k)];
}

Node em(std::optional<Em> e) { return e ? Node(e->get()) : Node(); }
Node pt(Abs a) { return Node(a.to_pt()); }
Node rel_abs(library::RelAbs r) {
  Node n = Node::object();
  n.set("ratio", r.rel.v);
  n.set("abs", pt(r.abs));
  return n;
}
// Unlike `rel_abs`, the length here still has an em part. It is listed apart from the points
// instead of being resolved against a font size.
Node rel(library::Rel r) {
  Node n = Node::object();
  n.set("ratio", r.rel.v);
  n.set("abs", Abs::raw(r.abs.abs).to_pt());
  n.set("em", r.abs.em);
  return n;
}
// A missing optional becomes null, both for the whole record and for its single fields, which
// keeps "not requested" distinct from a zero length.
Node stretch_info(const std::optional<ir::StretchInfo>& s) {
  if (!s) return Node();
  Node n = Node::object();
  n.set("outer", s->outer ? rel_abs(*s->outer) : Node());
  n.set("requested", s->requested ? rel(*s->requested) : Node());
  n.set("base", s->base ? pt(*s->base) : Node());
  n.set("em_size", s->em_size ? pt(*s->em_size) : Node());
  n.set("target", rel_abs(s->target));
  n.set("shortfall", s->shortfall.get());
  n.set("explicit", s->explicit_);
  return n;
}

struct Printer {
  // Held by reference, so the function passed in must outlive the printer.
  const std::function<std::string(library::Span)>& place;

  Node opt(const std::optional<ir::MathItem>& i) { return i ? item(*i) : Node(); }
  Node opt(const ir::Part<ir::MathItem>& i) { return i ? item(*i) : Node(); }
  Node list(const ir::ItemList& items) {
    std::vector<Node> out;
    out.reserve(items.size());
    for (const auto& i : items) out.push_back(item(i));
    return out;
  }
  Node rows(const ir::RowList& rows) {
    std::vector<Node> out;
    for (const auto& r : rows) out.push_back(list(r.segments));
    return out;
  }

  // Deep trees continue on new stack segments.
  Node item(const ir::MathItem& i) {
    // The recursion over items passes through this function, so it is the one place where the
    // stack is extended for them.
    return parallel::grow([&] { return item_inner(i); });
  }
  Node item_inner(const ir::MathItem& i) {
    Node n = Node::object();
    if (const auto* s = std::get_if<ir::SpacingItem>(&i.v)) {
      n.set("kind", "Spacing");
      n.set("abs", pt(s->abs));
      n.set("em", s->em.get());
      n.set("font_size", pt(s->font_size));
      n.set("weak", s->weak);
      n.set("width", pt(s->width()));
      return n;
    }
    if (std::holds_alternative<ir::SpaceItem>(i.v)) {
      n.set("kind", "Space");
      return n;
    }
    if (const auto* t = std::get_if<ir::TagItem>(&i.v)) {
      n.set("kind", "Tag");
      n.set("tag", t->tag.kind == library::Tag::Kind::Start ? "start" : "end");
      // The element's name is read only from start tags; an end tag lists just its kind.
      if (t->tag.kind == library::Tag::Kind::Start)
        n.set("element", std::string(t->tag.element.elem().name()));
      return n;
    }
    // Spacing, space and tag items have returned by now. The fields set from here on are common to
    // all components, and `payload` adds those of the particular kind.
    const auto& c = std::get<ir::Component>(i.v);
    const auto& p = c.props;
    n.set("kind", kind_name(c.index()));
    n.set("class", p.class_ ? Node(class_name(*p.class_)) : Node());
    n.set("size", size_name(p.size));
    n.set("cramped", p.cramped);
    n.set("limits", limits_name(p.limits));
    n.set("lspace", em(p.lspace));
    n.set("rspace", em(p.rspace));
    n.set("ignorant", p.ignorant);
    n.set("spaced", p.spaced);
    n.set("skip_lspace", p.skip_lspace);
    // Items without a source position, and those whose place comes back empty, get null.
    const std::string at = p.span.is_detached() ? "" : place(p.span);
    n.set("at", at.empty() ? Node() : Node(at));
    // The innermost features setting, which is what constructs add for their parts (dotless
    // forms under accents); folding the whole chain would cost its depth per item.
    std::string features;
    const library::Block* set =
        c.styles.find(library::TextElem::elem(), library::TextElem::k_features);
    const auto* list = set != nullptr ? set->downcast<library::text::FontFeatures>() : nullptr;
    // The conditional yields a copy of the features, or an empty list when no setting was found,
    // and the loop keeps that temporary alive. The result reads like "dtls=1,ssty=2".
    for (const auto& [tag, value] : list != nullptr ? list->list : decltype(list->list){}) {
      if (!features.empty()) features += ',';
      features += std::string(tag.bytes.data(), tag.bytes.size()) + "=" + std::to_string(value);
    }
    n.set("features", features.empty() ? Node() : Node(features));
    payload(n, c);
    return n;
  }

  // Adds the fields of one component kind to an object that already has the common ones. The case
  // and the alternative taken from `c.kind` must agree, or `std::get` throws. Kinds held in an
  // `ir::Part` are dereferenced first. Nested items go back through `item`, so they appear in
  // full.
  void payload(Node& n, const ir::Component& c) {
    using K = ir::KindIndex;
    switch (c.index()) {
      case K::Group:
        n.set("items", list(std::get<ir::GroupKind>(c.kind).items));
        break;
      case K::Multiline: {
        const auto& m = std::get<ir::MultilineItem>(c.kind);
        n.set("centered", m.centered);
        n.set("rows", rows(m.rows));
        break;
      }
      case K::Radical: {
        const auto& r = *std::get<ir::Part<ir::RadicalItem>>(c.kind);
        n.set("radicand", item(r.radicand));
        n.set("index", opt(r.index));
        n.set("sign", item(r.sign));
        break;
      }
      case K::Fenced: {
        const auto& f = *std::get<ir::Part<ir::FencedItem>>(c.kind);
        n.set("balanced", f.balanced);
        n.set("open", opt(f.open));
        n.set("close", opt(f.close));
        // A fenced item either owns its body or points at one entry of a shared set. For a shared
        // one the index and the count are listed as well, so index 1 of count 3 marks the middle
        // piece. `at` throws if the index is out of range.
        if (const auto* own = std::get_if<ir::Part<ir::MathItem>>(&f.body)) {
          n.set("body", item(**own));
        } else {
          const auto& s = std::get<ir::SharedBody>(f.body);
          n.set("shared_index", static_cast<double>(s.index));
          n.set("shared_count", static_cast<double>(s.shared->bodies.size()));
          n.set("body", item(s.shared->bodies.at(s.index)));
        }
        break;
      }
      case K::Fraction: {
        const auto& f = *std::get<ir::Part<ir::FractionItem>>(c.kind);
        n.set("around", f.around.get());
        n.set("line", f.line);
        n.set("num", item(f.num));
        n.set("denom", item(f.denom));
        break;
      }
      case K::SkewedFraction: {
        const auto& f = *std::get<ir::Part<ir::SkewedFractionItem>>(c.kind);
        n.set("num", item(f.num));
        n.set("denom", item(f.denom));
        n.set("slash", item(f.slash));
        break;
      }
      case K::Table: {
        const auto& t = *std::get<ir::Part<ir::TableItem>>(c.kind);
        static const char* const kAlign[] = {"start", "center", "end"};
        n.set("align", kAlign[static_cast<std::size_t>(t.align)]);
        n.set("alternator", static_cast<double>(t.alternator));
        n.set("column_gap", rel_abs(t.column_gap));
        n.set("row_gap", rel_abs(t.row_gap));
        if (t.augment) {
          Node a = Node::object();
          std::vector<Node> h, v;
          for (auto x : t.augment->hline) h.emplace_back(static_cast<double>(x));
          for (auto x : t.augment->vline) v.emplace_back(static_cast<double>(x));
          a.set("hline", std::move(h));
          a.set("vline", std::move(v));
          // Tells only whether a stroke was given, not what it looks like.
          a.set("stroke", t.augment->stroke ? "set" : "auto");
          n.set("augment", std::move(a));
        } else {
          n.set("augment", Node());
        }
        std::vector<Node> table;
        // Each table row passes through `rows` and becomes a list of item lists, so the result
        // nests one level deeper than the rows of a Multiline.
        for (const auto& row : t.rows) table.push_back(rows(row));
        n.set("rows", std::move(table));
        break;
      }
      case K::Scripts: {
        const auto& s = *std::get<ir::Part<ir::ScriptsItem>>(c.kind);
        n.set("base", item(s.base));
        n.set("t", opt(s.t));
        n.set("b", opt(s.b));
        n.set("tl", opt(s.tl));
        n.set("bl", opt(s.bl));
        n.set("tr", opt(s.tr));
        n.set("br", opt(s.br));
        break;
      }
      case K::Accent: {
        const auto& a = *std::get<ir::Part<ir::AccentItem>>(c.kind);
        n.set("below", a.below);
        n.set("dotless", a.dotless);
        n.set("spreader", a.spreader);
        n.set("base", item(a.base));
        n.set("accent", item(a.accent));
        break;
      }
      case K::Cancel: {
        const auto& x = *std::get<ir::Part<ir::CancelItem>>(c.kind);
        n.set("cross", x.cross);
        n.set("inverted", x.inverted);
        n.set("length", rel_abs(x.length));
        n.set("thickness", pt(x.stroke.thickness));
        n.set("angle", x.angle.is_custom() ? "custom" : "auto");
        n.set("body", item(x.body));
        break;
      }
      case K::Line: {
        const auto& l = *std::get<ir::Part<ir::LineItem>>(c.kind);
        n.set("under", l.under);
        n.set("body", item(l.body));
        break;
      }
      case K::Primes:
        n.set("count", static_cast<double>(std::get<ir::PrimesKind>(c.kind).count));
        break;
      case K::Text:
        n.set("text", std::string(std::get<ir::TextKind>(c.kind).text.view()));
        break;
      case K::Number:
        n.set("text", std::string(std::get<ir::NumberKind>(c.kind).text.view()));
        break;
      case K::Glyph: {
        const auto& g = std::get<ir::GlyphItem>(c.kind);
        static const char* const kMid[] = {"None", "Pending", "Stretched"};
        n.set("text", std::string(g.text.view()));
        n.set("glyph_class", class_name(g.glyph_class));
        n.set("mid", kMid[static_cast<std::size_t>(g.mid)]);
        n.set("flattened", g.flattened);
        Node s = Node::object();
        // Both axes are always set, as null when there is no stretch, so the JSON shape stays the
        // same for every glyph.
        s.set("x", stretch_info(g.stretch.get().x));
        s.set("y", stretch_info(g.stretch.get().y));
        n.set("stretch", std::move(s));
        break;
      }
      case K::Box:
        n.set("element", std::string(std::get<ir::BoxItem>(c.kind).elem->elem().name()));
        break;
      case K::Mathml: {
        const auto& m = *std::get<ir::Part<ir::MathmlItem>>(c.kind);
        n.set("element", std::string(m.elem->elem().name()));
        n.set("fallback", opt(m.fallback));
        break;
      }
      case K::External:
        n.set("element", std::string(std::get<ir::ExternalItem>(c.kind).content->elem().name()));
        break;
    }
  }
};

// Borrows the equation from the realized pairs, which must stay alive while the list is used.
struct Found {
  const library::Content* equation;
  library::StyleChain styles;
};

// Equations in document order with the chains they stand under: paragraphs hold theirs
// inside styled content.
void find_equations(const library::Content& c, const library::StyleChain& styles,
                    std::deque<library::StyleChain>& chains, std::vector<Found>& found) {
  if (c.is<library::TagElem>()) return;
  if (c.is<library::EquationElem>()) {
    // The search stops at an equation, so one nested inside another gets no entry of its own.
    found.push_back(Found{&c, styles});
    return;
  }
  if (c.is<library::StyledElem>()) {
    const auto& st = c.elem_data<library::StyledElem>();
    // The inner chain is built on the stored copy, not on the caller's parameter. A deque does not
    // move its elements on `push_back`, so that copy keeps its address while later styled elements
    // add more; a vector could relocate it.
    chains.push_back(styles);
    const library::StyleChain inner = chains.back().chain(st.styles);
    find_equations(st.child, inner, chains, found);
    return;
  }
  // The child visitor takes a plain function and a void pointer, so the lambda cannot capture and
  // its state travels in this struct.
  struct Ctx {
    const library::StyleChain& styles;
    std::deque<library::StyleChain>& chains;
    std::vector<Found>& found;
  } ctx{styles, chains, found};
  c.elem().table().children(c, &ctx, [](void* p, const library::Content& child) {
    auto* x = static_cast<Ctx*>(p);
    find_equations(child, x->styles, x->chains, x->found);
  });
}

}  // namespace

// Appends to `out` and returns false if any equation failed to resolve or failed the arena check.
// Failures go to `report`, and the remaining equations are still listed.
bool list_equations(std::string& out, library::Engine& engine,
                    const std::vector<library::RealizedPair>& pairs,
                    const std::function<std::string(library::Span)>& place, bool json,
                    const std::function<void(const library::SourceDiagnostic&)>& report) {
  // Declared before `found`, so the chains are destroyed after the entries that build on them.
  std::deque<library::StyleChain> chains;
  std::vector<Found> found;
  for (const auto& p : pairs) find_equations(*p.content, p.styles, chains, found);
  bool ok = true;
  Printer printer{place};
  std::vector<Node> listed;
  for (const Found& f : found) {
    // Fresh arenas for each equation, declared before the item so that they outlive it. The item
    // is turned into nodes before both are gone at the end of the iteration.
    library::Arenas arenas;
    auto item = library::math::ir::resolve_equation(*f.equation, engine, library::Locator::root(),
                                                    arenas, f.styles);
    if (!item) {
      for (const auto& e : item.error()) report(e);
      ok = false;
      continue;
    }
    // A tree said to hold nothing beyond its region is let go without a teardown: the
    // listing checks the claim, so the case tables catch a value that would leak.
    if (const auto* region = library::math::ir::parts::region_of(*item);
        region != nullptr && region->plain &&
        !library::math::ir::parts::holds_nothing_beyond(*item, *region)) {
      report(library::SourceDiagnostic::error(
          f.equation->span(),
          utils::SharedString("internal error: resolved items hold values beyond their arena")));
      // Marks the run as failed but does not skip the equation, whose items are still readable and
      // get listed below.
      ok = false;
    }
    Node n = Node::object();
    const std::string at = place(f.equation->span());
    n.set("at", at.empty() ? Node() : Node(at));
    // Asked with the styles found around the equation, so a value set by a style rule counts as
    // well as one given on the element.
    n.set("block", f.equation->elem_data<library::EquationElem>().get_block(f.styles));
    n.set("item", printer.item(*item));
    listed.push_back(std::move(n));
  }
  if (json) {
    // One array holds all equations, and with none the output is "[]". The plain listing prints
    // nothing in that case.
    write_json(out, Node(std::move(listed)));
    out += '\n';
  } else {
    for (const Node& n : listed) write_listing(out, n, 0);
  }
  return ok;
}

}  // namespace morvane::dev
