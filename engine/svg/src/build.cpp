/*
 * Turns document bytes into a finished Tree and hands out font databases that can be changed.
 * from_data reads the document, settles the size and view box, then lets a Converter fill the root
 * group through effects() and children(). The viewport and the element chain must be set before
 * that walk, because the conversion reads both.
 */
#include <cmath>

#include "convert.hpp"

namespace morvane::svg {

// The id is the face's index. Faces are only appended, so earlier ids stay valid, also in the copy
// that make_mut makes.
FaceId FontDatabase::push(Face face) {
  faces_.push_back(std::move(face));
  return static_cast<FaceId>(faces_.size() - 1);
}

FontDatabase& make_mut(SharedFontDatabase& db) {
  if (!db) db = std::make_shared<const FontDatabase>();
  if (db.use_count() > 1) db = std::make_shared<const FontDatabase>(*db);
  return const_cast<FontDatabase&>(*db);
}

std::expected<Tree, Error> Tree::from_data(std::string_view data, const Options& options) {
  auto doc = detail::read_document(data, options);
  if (!doc) return std::unexpected(doc.error());
  detail::Converter c{*doc, options,
                      options.fontdb ? options.fontdb : std::make_shared<const FontDatabase>()};
  // children() converts the element at the back of the chain, so the document's root has to be
  // there first.
  c.chain.push_back(0);
  Tree tree;
  const auto* vb = c.own("viewBox");
  std::optional<Rect> view;
  if (vb != nullptr) {
    const auto n = detail::parse_number_list(*vb);
    // A list of another length counts as no view box, while four numbers with a zero or negative
    // size end the build.
    if (n.size() == 4) {
      if (n[2] <= 0 || n[3] <= 0) return std::unexpected(Error{Error::Kind::InvalidSize, {}});
      view = Rect{n[0], n[1], n[0] + n[2], n[1] + n[3], true};
    }
  }
  // A width or height in percent is a share of the view box; without one, the default.
  auto side = [&](std::string_view name, double from_view,
                  double fallback) -> std::optional<double> {
    const auto* v = c.own(name);
    std::optional<detail::Length> l;
    if (v != nullptr && detail::trim(*v) != "auto") {
      l = detail::parse_length(*v);
      if (!l) return fallback;  // unparsable: as if absent
    }
    // An absent side acts as 100%. With a view box 200 wide, "50%" gives 100; without one and with
    // a default of 100, it gives 50.
    if (!l) l = detail::Length{100, detail::LengthUnit::Percent};
    if (l->unit == detail::LengthUnit::Percent)
      return (view ? from_view : fallback) * l->number / 100;
    return c.to_user(*l, detail::Axis::X);
  };
  const auto w = side("width", view ? view->width() : 0, options.default_width);
  const auto h = side("height", view ? view->height() : 0, options.default_height);
  // Written as !(x > 0) so that NaN is refused too.
  if (!w || !h || !(*w > 0) || !(*h > 0) || !std::isfinite(*w) || !std::isfinite(*h))
    return std::unexpected(Error{Error::Kind::InvalidSize, {}});
  tree.width = *w;
  tree.height = *h;
  tree.view_box = view.value_or(Rect{0, 0, *w, *h, true});
  AspectRatio aspect;
  if (const auto* par = c.own("preserveAspectRatio"))
    aspect = detail::parse_aspect(*par).value_or(AspectRatio{});
  if (view) tree.root.transform = detail::view_box_transform(*view, aspect, 0, 0, *w, *h);
  c.vp_w = view ? view->width() : *w;
  c.vp_h = view ? view->height() : *h;
  if (const auto* id = c.own("id")) tree.root.id = *id;
  // When effects() refuses the root, the tree is still returned, with an empty root group.
  if (c.spend(1) && c.effects(tree.root)) c.children(tree.root);
  if (c.too_large) return std::unexpected(Error{Error::Kind::ElementsLimitReached, {}});
  tree.fontdb = std::move(c.fontdb);
  return tree;
}

}  // namespace morvane::svg
