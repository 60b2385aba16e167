#include "morvane/library/visualize/paint.hpp"

#include "morvane/library/foundations/repr.hpp"

namespace morvane::library {

bool operator==(const Paint& a, const Paint& b) {
  if (a.v.index() != b.v.index()) return false;
  if (const Color* x = std::get_if<Color>(&a.v)) return color_eq(*x, std::get<Color>(b.v));
  // Gradients and tilings are equal here when they share their handle; comparing their
  // contents belongs to their own modules.
  if (const Gradient* g = std::get_if<Gradient>(&a.v)) return g->p == std::get<Gradient>(b.v).p;
  return std::get<Tiling>(a.v).p == std::get<Tiling>(b.v).p;
}

void hash_paint(DynHasher& h, const Paint& p) {
  h.write_u64(p.v.index());
  if (const Color* c = std::get_if<Color>(&p.v)) {
    hash_color(h, *c);
  } else if (const Gradient* g = std::get_if<Gradient>(&p.v)) {
    h.write_usize(reinterpret_cast<std::uintptr_t>(g->p.get()));
  } else {
    h.write_usize(reinterpret_cast<std::uintptr_t>(std::get<Tiling>(p.v).p.get()));
  }
}

std::string paint_repr(const Paint& p) { return repr(Cast<Paint>::into(p)); }

}  // namespace morvane::library
