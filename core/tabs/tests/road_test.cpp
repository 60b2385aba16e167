#include <gtest/gtest.h>

#include <chrono>

#include "quarnel/markdown/node.hpp"
#include "quarnel/render/parse.hpp"
#include "quarnel/render/render.hpp"
#include "quarnel/tabs/tabs.hpp"

namespace quarnel::tabs {
namespace {

dialect::Dialect tabbed() {
  dialect::Dialect d;
  d.tabbed = true;
  return d;
}

std::string html(std::string_view text, render::Style style = render::Style::Preview,
                 dialect::Dialect d = tabbed()) {
  return render::render_styled(text, format::Format::Markdown, d, style).html;
}

TEST(TabRoad, Explore) {
  for (std::string_view t : {"=== \"One\"\n    first\n\n===+ \"Two\"\n    second\n\nafter\n",
                             "!!! note\n    === \"A\"\n        a\n",
                             "=== \"A\"\n    !!! tip\n        x\n"}) {
    std::printf("----\n%s\n==Html==\n%s\n", html(t).c_str(), html(t, render::Style::Html).c_str());
  }
}

}  // namespace
}  // namespace quarnel::tabs
