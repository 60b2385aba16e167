// libFuzzer target over the COLR paint graph reader: the first two bytes pick the glyph,
// the rest is the table. Walking and drawing never read past the table, a graph past
// the bounds draws nothing, and the page it draws on is a valid document.

#include <cstdint>
#include <cstdlib>
#include <span>

#include "colr.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace colr = morvane::pdf::colr;
  namespace pdfw = morvane::pdfw;
  if (size < 2) return 0;
  const auto glyph = static_cast<std::uint16_t>((data[0] << 8) | data[1]);
  static const std::array<std::array<std::uint8_t, 4>, 3> palette{
      {{255, 0, 0, 255}, {0, 128, 0, 128}, {0, 0, 255, 255}}};
  colr::Source source;
  source.table = std::span(data + 2, size - 2);
  source.palette = palette;
  source.foreground = pdfw::Color::rgb(0, 160, 160);
  source.outline = [](std::uint16_t g) {
    pdfw::Path p;
    p.rect({100, 0, 900 + static_cast<float>(g % 7), 800});
    return p;
  };
  source.box = {-1000, -1200, 2000, 2000};
  const colr::Check walked = colr::check(source, glyph);
  if (walked.paints > colr::kMaxPaints + 1) std::abort();
  if (walked.outcome == colr::Outcome::Drawn && !colr::has_paint(source.table, glyph)) std::abort();
  pdfw::Document doc;
  if (!doc.start_page({100, 100})) std::abort();
  pdfw::Surface& surface = doc.surface();
  surface.push_transform({0.04f, 0, 0, -0.04f, 10, 60});
  const colr::Outcome drawn = colr::draw(source, glyph, doc, surface);
  if (drawn != walked.outcome) std::abort();
  surface.pop_transform();
  if (!std::move(doc).finish()) std::abort();
  return 0;
}
