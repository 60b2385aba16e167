/*
 * Compiles a small document into a made-up output type whose `create` step looks up one element
 * and passes it to a test's callback, together with a live engine and the styles. `with_first`
 * drives this: it writes the source, installs `sized_lines` as paragraph layouter, sets the
 * globals that `create` reads, and compiles. Since these globals and the main file are shared,
 * runs must not nest or overlap. `sized_lines` marks its lines with link items, which `lines_in`
 * later collects from the finished frames.
 */
#include "probe.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "../scratch_folder.hpp"
#include "morvane/compile/compile.hpp"
#include "morvane/devworld/dev_world.hpp"
#include "morvane/library/foundations/content_ops.hpp"

namespace morvane::layout::children {
namespace {

// Points at the `check` parameter of `with_first`, so it is valid only during that call and is
// cleared before the return.
Check* g_check = nullptr;
std::optional<library::Element> g_kind;
bool g_found = false;

struct Probe {
  std::shared_ptr<library::EmptyIntrospector> introspector =
      std::make_shared<library::EmptyIntrospector>();
};

}  // namespace
}  // namespace morvane::layout::children

namespace morvane::library {
template <>
struct Output<layout::children::Probe> {
  static constexpr Target target = Target::Paged;
  static SourceResult<layout::children::Probe> create(Engine& engine, const Content& content,
                                                      const StyleChain& styles) {
    std::optional<Content> found;
    (void)traverse(content, [&](const Content& c) {
      // The test of `found` keeps the first match even if the walk goes on to further elements.
      if (!found && c.elem() == *layout::children::g_kind) found = c;
      return found.has_value();
    });
    layout::children::g_found = found.has_value();
    // A missing element is no compile error; `with_first` learns of it through `g_found`.
    if (!found) return layout::children::Probe{};
    auto r = (*layout::children::g_check)(engine, *found, styles);
    if (!r) return std::unexpected(std::move(r.error()));
    return layout::children::Probe{};
  }
  static const Introspector& introspector(const layout::children::Probe& p) {
    return *p.introspector;
  }
};
}  // namespace morvane::library

namespace morvane::layout::children {
namespace {

std::filesystem::path root() {
  // Created on first use and kept until the process ends, so files from `put_file` are still there
  // for later runs.
  static const testing_support::ScratchFolder folder("morvane_layout_children_");
  return folder.path();
}

SourceResult<std::vector<Frame>> sized_lines(library::Engine&, const Content& par,
                                             const library::Locator&, const StyleChain&, Size, bool,
                                             ParagraphPlace) {
  std::vector<Frame> lines;
  std::istringstream words(library::plain_text(par));
  std::string w;
  while (words >> w) {
    const auto x = w.find('x');
    // Words without a width before an "x" are skipped; "40x10" splits at index 2 into 40 and 10.
    if (x == std::string::npos || x == 0) continue;
    const double width = std::stod(w.substr(0, x)), height = std::stod(w.substr(x + 1));
    Frame line = Frame::soft(Size{Abs::pt(width), Abs::pt(height)});
    line.set_baseline(Abs::pt(height));
    // The link serves only as a marker that carries the line's size.
    line.push({}, library::FrameItem{
                      library::LinkItem{library::Destination{library::Location{}}, line.size()}});
    lines.push_back(std::move(line));
  }
  // A paragraph without sized words still yields one frame, of zero size and without a marker, so
  // `lines_in` does not list it.
  if (lines.empty()) lines.push_back(Frame::soft(Size{}));
  return lines;
}

}  // namespace

void put_file(const std::string& name, const std::string& bytes) {
  std::ofstream(root() / name, std::ios::binary) << bytes;
}

library::Diagnostics with_first(const std::string& source, library::Element kind, Check check) {
  (void)compile::routines();
  set_paragraph_layouter(sized_lines);
  g_check = &check;
  g_kind = kind;
  g_found = false;
  // The temporary stream closes at the end of this statement, so the source is on disk before the
  // world is created.
  std::ofstream(root() / "main.mrv") << source;
  devworld::DevWorldOptions options;
  options.root = root();
  options.main = "/main.mrv";
  auto world = devworld::DevWorld::create(std::move(options));
  EXPECT_TRUE(world.has_value());
  library::Diagnostics out;
  if (world) {
    auto r = compile::compile<Probe>(**world);
    if (!r.output) out = r.output.error();
  }
  set_paragraph_layouter(nullptr);
  g_check = nullptr;
  EXPECT_TRUE(g_found || !out.empty()) << "no " << kind.name() << " in: " << source;
  return out;
}

std::string first_message(const library::Diagnostics& d) {
  return d.empty() ? std::string() : std::string(d[0].message.view());
}

namespace {
void collect_lines(const Frame& f, library::Point at, std::vector<Placed>& out) {
  for (const auto& [pos, item] : f.items()) {
    // Offsets add up through nested groups: a link at (5, 0) in a group at (0, 20) is listed at
    // (5, 20).
    const library::Point p{at.x + pos.x, at.y + pos.y};
    if (const auto* g = std::get_if<library::FrameGroup>(&item.v)) collect_lines(g->frame, p, out);
    if (const auto* l = std::get_if<library::LinkItem>(&item.v)) out.push_back({p, l->size});
  }
}
}  // namespace

std::vector<Placed> lines_in(const Frame& f) {
  std::vector<Placed> out;
  collect_lines(f, {}, out);
  return out;
}

}  // namespace morvane::layout::children
