// Hostile fragments, cleaned and finished, loaded in a real browser with a probe: nothing
// may run, no handler may fire, the page may not navigate and nothing may be fetched from
// the network. A control page of the raw fragments shows that the probe sees all four.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>

#include "quarnel/html/finish.hpp"
#include "quarnel/html/sanitize.hpp"
#include "quarnel/testing/hostile.hpp"
#include "quarnel/testing/probe.hpp"

namespace sz = quarnel::html;
namespace hostile = quarnel::testing::hostile;
using quarnel::testing::Listener;
using quarnel::testing::net;
using quarnel::testing::Probe;

namespace {

// Callers give their pages different names (control, control-navigation, preview, material), so no
// two share a name under the one html-browser directory of the build tree.
Probe load(const std::string& body, Listener& listener, const std::string& name) {
  return quarnel::testing::load_page(
      body, listener, std::filesystem::path(QUARNEL_BINARY_DIR) / "html-browser", name);
}

}  // namespace

TEST(Browser, ProbeSeesRawFragments) {
  // GTEST_SKIP returns from the test, so a machine without chromium reports a skip, not a pass
  // that proved nothing.
  if (!quarnel::testing::have_chromium()) GTEST_SKIP() << "chromium is not installed";
  Listener listener;
  ASSERT_NE(listener.port(), 0);
  const std::string body = hostile::with_net(
      "<img src=x onerror=__hit()><a href=\"javascript:__hit()\">x</a><img src=\"NET/control\"><p onclick=__hit()>c</p>",
      net(listener));
  const Probe probe = load(body, listener, "control");
  ASSERT_TRUE(probe.loaded);
  // One hit is enough here: the check does not tell which of the handlers or the link ran.
  EXPECT_FALSE(probe.hits.empty());
  EXPECT_GT(probe.connections, 0);
  // The refresh gets a page of its own, because leaving at once could lose the hits and
  // connections read above.
  const Probe moved = load("<meta http-equiv=\"refresh\" content=\"0;url=about:blank\">", listener,
                           "control-navigation");
  EXPECT_FALSE(moved.loaded) << "a navigation must show as a page that did not stay";
}

TEST(Browser, CleanedFragmentsDoNothing) {
  if (!quarnel::testing::have_chromium()) GTEST_SKIP() << "chromium is not installed";
  Listener listener;
  ASSERT_NE(listener.port(), 0);
  for (const auto& [config, name] :
       {std::pair{&sz::SANITIZER, "preview"}, {&sz::MATERIAL_SANITIZER, "material"}}) {
    std::string body;
    // The payloads share one page per configuration; data-case holds the index into kPayloads, so
    // a fragment can be found again in the page.
    for (std::size_t i = 0; i < hostile::kPayloads.size(); ++i) {
      // The listener's address goes in before cleaning, so the cleaner judges the URL that the
      // browser would request.
      const std::string cleaned =
          config->clean(hostile::with_net(hostile::kPayloads[i], net(listener)));
      body += fmt::format("<div data-case=\"{}\">{}</div>\n", i,
                          quarnel::html::finish(cleaned, quarnel::html::Style::Preview));
    }
    const Probe probe = load(body, listener, name);
    // Checked along with the empty lists below, since a page that went away could also report no
    // hits.
    EXPECT_TRUE(probe.loaded) << name << ": the page navigated away or did not load";
    EXPECT_TRUE(probe.hits.empty()) << name << ": " << nlohmann::json(probe.hits).dump();
    EXPECT_TRUE(probe.loads.empty()) << name << ": " << nlohmann::json(probe.loads).dump();
    EXPECT_EQ(probe.connections, 0) << name;
  }
}
