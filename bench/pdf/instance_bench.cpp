// morvane-instance-bench [--runs N] [--weight W] [--side pinned|plain|floor]: an instance of a
// variable face subset for embedding (every axis pinned) against hb_subset_or_fail of the same
// glyphs of the same face without pinning, taken in turns, each the best of its rounds.
//   instance: pinned subset / hb_subset_or_fail = R
//   instance: pinned subset / hb_subset_or_fail pinned = F
// The second is the writer's own share: HarfBuzz's instancer called bare with the same
// pins is the floor of the first.
// With --side, only that contender runs (N rounds), for an instruction count under
// callgrind where timings on a shared machine are noisy.

#include <hb-subset.h>
#include <hb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "morvane/pdfwriter/pdfwriter.hpp"
#include "state.hpp"

namespace {

namespace pdfw = morvane::pdfw;
using Clock = std::chrono::steady_clock;

constexpr const char* kFace = "/usr/share/fonts/truetype/inter-vf/Inter-roman.var.ttf";

std::shared_ptr<const std::vector<std::uint8_t>> read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return nullptr;
  return std::make_shared<std::vector<std::uint8_t>>(std::istreambuf_iterator<char>(in),
                                                     std::istreambuf_iterator<char>());
}

template <class F>
double timed(F&& f) {
  const auto t0 = Clock::now();
  f();
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// The writer's own call, with or without its pins: the same glyphs, flags and dropped
// tables.
hb_face_t* bare_subset(hb_face_t* face, const std::vector<std::uint16_t>& glyphs, float weight) {
  hb_subset_input_t* input = hb_subset_input_create_or_fail();
  hb_set_t* set = hb_subset_input_glyph_set(input);
  hb_set_add(set, 0);
  for (auto g : glyphs) hb_set_add(set, g);
  hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_RETAIN_GIDS);
  hb_set_t* drop = hb_subset_input_set(input, HB_SUBSET_SETS_DROP_TABLE_TAG);
  for (auto t : {"GSUB", "GPOS", "GDEF", "BASE", "JSTF", "MATH", "DSIG"})
    hb_set_add(drop, HB_TAG(t[0], t[1], t[2], t[3]));
  if (weight > 0)
    hb_subset_input_pin_axis_location(input, face, HB_TAG('w', 'g', 'h', 't'), weight);
  hb_face_t* out = hb_subset_or_fail(face, input);
  hb_subset_input_destroy(input);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  float weight = 650;
  std::string side;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--side") == 0) side = argv[i + 1];
    if (std::strcmp(argv[i], "--weight") == 0) weight = static_cast<float>(std::atof(argv[i + 1]));
  }
  const auto data = read_file(kFace);
  if (!data) {
    std::fprintf(stderr, "morvane-instance-bench: %s is missing (fonts-inter-variable)\n", kFace);
    return 2;
  }
  // Weight 650 (the default) lies between masters: every glyph's deltas are applied.
  const auto font = pdfw::Font::from_data(data, 0, {{{'w', 'g', 'h', 't'}, weight}});
  if (!font) {
    std::fprintf(stderr, "morvane-instance-bench: no instance of %s\n", kFace);
    return 2;
  }
  const auto& impl = pdfw::detail::Access::font(*font);
  // The first 500 glyph ids past .notdef, every other one: the same set for both.
  std::vector<std::uint16_t> glyphs;
  for (std::uint16_t g = 1; g < font->glyph_count() && glyphs.size() < 500; g += 2)
    glyphs.push_back(g);
  std::map<std::uint16_t, std::string> used;
  for (auto g : glyphs) used.emplace(g, "x");

  auto pinned = [&] {
    const auto s = pdfw::detail::subset_font(impl, used);
    if (s.program.empty()) std::exit(3);
  };
  auto bare = [&](float pin) {
    hb_face_t* s = bare_subset(impl.face, glyphs, pin);
    if (s == nullptr) std::exit(3);
    hb_face_destroy(s);
  };
  auto plain = [&] { bare(0); };
  auto floor = [&] { bare(weight); };
  if (side == "pinned" || side == "plain" || side == "floor") {
    for (int i = 0; i < runs; ++i)
      side == "pinned" ? pinned() : side == "plain" ? plain() : floor();
    return 0;
  }
  pinned();
  plain();
  // Taken in turns, so that both see the same load on a shared machine.
  double best_pinned = 1e300, best_plain = 1e300, best_floor = 1e300;
  for (int i = 0; i < 4 * runs; ++i) {
    best_pinned = std::min(best_pinned, timed(pinned));
    best_plain = std::min(best_plain, timed(plain));
    best_floor = std::min(best_floor, timed(floor));
  }
  std::printf("instance: %zu glyphs of %s at wght %g: pinned %.5fs, hb_subset_or_fail %.5fs\n",
              glyphs.size(), kFace, static_cast<double>(weight), best_pinned, best_plain);
  std::printf("instance: pinned subset / hb_subset_or_fail = %.3f\n", best_pinned / best_plain);
  std::printf("instance: pinned subset / hb_subset_or_fail pinned = %.3f\n",
              best_pinned / best_floor);
  return 0;
}
