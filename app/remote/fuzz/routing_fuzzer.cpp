// A link from anywhere routed with the real core's rules: the question is asked at most
// once, a refused link asks nothing, and a remote route names a host.
#include <cstddef>
#include <cstdint>
#include <string>

#include "quarnel/app/real_core.hpp"
#include "quarnel/app/remote_routing.hpp"

namespace {

// Both statics are built on the first call and kept for the process, so later inputs reuse one
// core and one policy.
quarnel::app::remote::RemoteOpenPolicy& policy() {
  // Declared before the policy so that it outlives it; being static, it is reached by the lambdas
  // without a capture.
  static quarnel::app::core_bindings::RealCore core;
  static quarnel::app::remote::RemoteOpenPolicy p([] {
    quarnel::app::remote::LinkRules r;
    r.parse = [](const std::string& url, const std::vector<std::string>& hosts) {
      return core.parse_remote_link(url, hosts);
    };
    r.normalize = [](const std::string& h) { return core.normalize_host(h); };
    return r;
  }());
  return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using quarnel::app::remote::Route;
  const std::string text(reinterpret_cast<const char*>(data), size);
  // The same text is routed once per possible reply: none, yes and no.
  for (const std::optional<bool> answer :
       {std::optional<bool>(), std::optional<bool>(true), std::optional<bool>(false)}) {
    int asked = 0;
    const Route got = policy().route(text, {"git.example"}, [&](const std::string& host) {
      if (host.empty()) __builtin_trap();
      ++asked;
      return answer;
    });
    if (asked > 1) __builtin_trap();
    if (got.kind == Route::Kind::invalid && asked) __builtin_trap();
    // This tests whether a reply exists, not its value: an answer holding false also traps here,
    // so only an asked question left without a reply may end as cancelled.
    if (got.kind == Route::Kind::cancelled && (answer || !asked)) __builtin_trap();
    if (got.kind == Route::Kind::remote && got.link.host.empty()) __builtin_trap();
    if (got.kind == Route::Kind::web && !got.url.starts_with("https://")) __builtin_trap();
  }
  (void)policy().looks_like_project(text);
  return 0;
}
