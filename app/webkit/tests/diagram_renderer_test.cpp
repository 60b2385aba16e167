/*
 * Checks the diagram renderer at three levels: its address filter as a plain function, the reading
 * of one script reply in a bare JavaScript context, and whole batches drawn through a real page.
 * The batch test passes sources to a helper that runs the main loop until the drawings come back,
 * then compares them with the number of web views made and the core's call count. Its steps share
 * one renderer and one core, so their order matters: the counts carry over from batch to batch.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "quarnel/app/diagram_renderer.hpp"

#include <jsc/jsc.h>

#include "../src/diagram_reply.hpp"
#include "quarnel/app/stub_core.hpp"
#include "web_view_fixture.hpp"

namespace quarnel::app::webkit {
namespace {

using testing::Harness;
using Drawn = std::vector<core_api::RenderedDiagram>;

core_api::DiagramSource chart(std::string hash, std::string text) {
  return {"mermaid", std::move(hash), std::move(text)};
}

// Turns the callback into a return value: the callback fills `out` while the loop runs. An empty
// optional means no answer came in time, an empty list that nothing was drawn, so callers assert
// the optional first.
std::optional<Drawn> render(DiagramRenderer& r, std::vector<core_api::DiagramSource> sources) {
  std::optional<Drawn> out;
  r.render(std::move(sources), [&](Drawn d) { out = std::move(d); });
  testing::run_until([&] { return out.has_value(); }, 120);
  return out;
}

TEST(DiagramRenderer, OnlyTheExportPageMayLoad) {
  struct Case {
    const char* uri;
    bool allowed;
  };
  // The query and fragment rows differ from the allowed address only by a suffix, so a prefix
  // match would not pass.
  const Case cases[] = {
      {"qnv-preview://app/export.html", true},
      {"qnv-preview://app/index.html", false},
      {"qnv-preview://other/export.html", false},
      {"https://app/export.html", false},
      {"qnv-preview://app/export.html?x=1", false},
      {"qnv-preview://app/export.html#a", false},
      {"", false},
      {"not a uri", false},
  };
  for (const auto& c : cases) EXPECT_EQ(DiagramRenderer::allows(c.uri), c.allowed) << c.uri;
}

// The page's answers as the renderer reads them: a PNG only from valid Base64 beside an SVG.
TEST(DiagramRenderer, ReadsThePagesReply) {
  struct Case {
    const char* reply;  // a script's value, evaluated in a bare JavaScript context
    bool chart;
    bool png;
  };
  const Case cases[] = {
      {"({svg: '<svg/>', png: 'iVBORw0KGgo=', width: 4, height: 3})", true, true},
      {"({svg: '<svg/>', width: 4, height: 3})", true, false},  // SVG only
      {"({svg: '<svg/>', png: 'not base64!'})", true, false},
      {"({svg: '<svg/>', png: 42})", true, false},
      {"({png: 'iVBORw0KGgo='})", false, false},
      {"({svg: 7})", false, false},
      {"'<svg/>'", false, false},
      {"null", false, false},
  };
  JSCContext* context = jsc_context_new();
  for (const auto& c : cases) {
    // A length of -1 says the script ends at its NUL. The value returned belongs to the caller,
    // hence the unref at the end of the loop.
    JSCValue* value = jsc_context_evaluate(context, c.reply, -1);
    auto drawn = diagram_reply(value, chart("h", "flowchart LR\n  A --> B\n"));
    EXPECT_EQ(drawn.has_value(), c.chart) << c.reply;
    if (drawn) {
      EXPECT_EQ(drawn->hash, "h");
      EXPECT_EQ(drawn->svg, "<svg/>");
      EXPECT_EQ(drawn->png.has_value(), c.png) << c.reply;
    }
    if (value) g_object_unref(value);
  }
  // Script `null` in the table is still a JSCValue; this is the case of no value at all.
  EXPECT_EQ(diagram_reply(nullptr, chart("h", "x")), std::nullopt);
  g_object_unref(context);
}

TEST(DiagramRenderer, DrawsEachChartInOrderAndLeavesOutWhatFails) {
  auto& h = Harness::get();
  core_api::FakeCore core;
  DiagramRenderer r({h.main, h.pool, core, h.context}, "/nonexistent/diagrams");
  // Nothing to draw makes no page.
  auto none = render(r, {});
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  EXPECT_EQ(r.web_views_made(), 0u);

  auto drawn = render(
      r, {chart("a", "flowchart LR\n  Quokka --> Wombat\n"),
          chart("b", "this is no diagram at all"), chart("c", "flowchart TD\n  Emu --> Kiwi\n")});
  ASSERT_TRUE(drawn);
  // Three sources went in and the second is not a diagram, so two remain; the hashes show that a
  // and c kept their order.
  ASSERT_EQ(drawn->size(), 2u);
  EXPECT_EQ((*drawn)[0].hash, "a");
  EXPECT_EQ((*drawn)[1].hash, "c");
  EXPECT_NE((*drawn)[0].svg.find("<svg"), std::string::npos);
  EXPECT_NE((*drawn)[0].svg.find("Quokka"), std::string::npos);
  EXPECT_GT((*drawn)[0].width, 0);
  EXPECT_GT((*drawn)[0].height, 0);
  ASSERT_TRUE((*drawn)[0].png);
  // Byte 0 of a PNG is 0x89, so the readable letters of its signature are bytes 1 to 3.
  EXPECT_EQ((*drawn)[0].png->substr(1, 3), "PNG");
  EXPECT_EQ(r.web_views_made(), 1u);
  // Each drawn chart went into the cache.
  EXPECT_EQ(core.count("writeCachedDiagram"), 2u);

  // A chart that does not settle within the bound is left out, and the page is made again.
  r.set_render_bound(std::chrono::milliseconds(1));
  auto cut = render(r, {chart("d", "flowchart LR\n  Slow --> Slower\n")});
  ASSERT_TRUE(cut);
  EXPECT_TRUE(cut->empty());
  // Without the longer bound, e would be cut off at 1 ms just as d was.
  r.set_render_bound(std::chrono::seconds(30));
  auto again = render(r, {chart("e", "flowchart LR\n  Again --> Drawn\n")});
  ASSERT_TRUE(again);
  EXPECT_EQ(again->size(), 1u);
  EXPECT_EQ(r.web_views_made(), 2u);
}

}  // namespace
}  // namespace quarnel::app::webkit
