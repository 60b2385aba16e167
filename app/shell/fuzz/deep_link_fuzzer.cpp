// libFuzzer target: any bytes as a link handed to the app from outside. What is read stays
// within its bounds, and routing it, with every question answered yes, ends without a crash
// and with bounded waiting entries.

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "quarnel/app/deep_links.hpp"
#include "quarnel/app/real_core.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quarnel::app;
  // These objects live across inputs, so waiting entries and time build up from one run to the
  // next. The clock comes before the router, which keeps a reference to it.
  static core_bindings::RealCore core;
  static runtime::VirtualClock clock;
  // The answers depend only on the path and its length, so the same link is always answered alike
  // while different lengths reach different branches. A path of 10 bytes is covered but its
  // existence is unknown; one of 11 is not covered and exists.
  static shell::DeepLinks links{shell::DeepLinks::Services{
      clock,
      [](const files::Url& f) { return f.path().size() % 3 == 0; },
      [](const files::Url& u) { return u.path().size() % 2 == 0; },
      [](const files::Url& u) -> std::optional<bool> {
        if (u.path().size() % 5 == 0) return std::nullopt;
        return u.path().size() % 5 == 1;
      },
      [](const std::string&) -> std::optional<bool> { return std::nullopt; },
      [](const files::Url&) { return false; },
      [](const files::Url& f) { return f.path() == "/"; },
      {"md", "adoc"},
      [](const std::string&, const std::string&, const std::string&,
         std::function<void(bool)> done) { done(true); },
      [](const std::string&, const std::string&) {},
      [](const files::Url&) {},
      [](const files::Url&, const std::optional<std::string>&, bool,
         const std::optional<files::DocumentPlace>&) {},
      [](const files::Url&) {},
      [](const files::Url&) {},
      [](const files::Url&) {}}};

  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto link = shell::read_deep_link(text, core);
  if (link) {
    if (link->kind == shell::LinkRequest::Kind::open_url) {
      std::string scheme = link->url.substr(0, 8);
      for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (scheme != "https://") std::abort();
    } else {
      const std::string& path = link->target.path();
      if (path.empty() || path.front() != '/' || path.size() > shell::kMaxPathBytes ||
          path.find('\0') != std::string::npos)
        std::abort();
      if (link->anchor && link->anchor->size() > shell::kMaxAnchorBytes) std::abort();
    }
    links.handle(*link);
    (void)links.registered(link->target);
  }
  // One second per input lets entries pass the 60-second wait during a long run, so expiry is
  // exercised as well.
  clock.set(clock.now() + std::chrono::seconds(1));
  // Anchors and origins wait in separate maps of at most 100 entries each, so the sum may reach
  // 200.
  if (links.waiting() > 2 * shell::DeepLinks::kMaxWaiting) std::abort();
  return 0;
}
