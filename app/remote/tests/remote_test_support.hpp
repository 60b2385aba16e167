#pragma once
// The link rules of the real core, as the application gives them to the routing.

#include "quarnel/app/real_core.hpp"
#include "quarnel/app/remote_routing.hpp"

namespace quarnel::app::remote::testing {

inline core_bindings::RealCore& core() {
  static core_bindings::RealCore c;
  return c;
}

inline LinkRules rules() {
  LinkRules r;
  r.parse = [](const std::string& url, const std::vector<std::string>& hosts) {
    return core().parse_remote_link(url, hosts);
  };
  r.normalize = [](const std::string& h) { return core().normalize_host(h); };
  return r;
}

inline const RemoteOpenPolicy& policy() {
  static const RemoteOpenPolicy p(rules());
  return p;
}

}  // namespace quarnel::app::remote::testing
