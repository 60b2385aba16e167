#pragma once
// What the forge tests share: the core's real host normalisation and a scratch defaults.

#include <memory>

#include "quarnel/app/defaults_store.hpp"
#include "quarnel/app/forge_hosts.hpp"
#include "quarnel/app/manual_executor.hpp"
#include "quarnel/app/real_core.hpp"
#include "quarnel/testing/scratch.hpp"

namespace quarnel::app::forge::testing {

inline core_bindings::RealCore& core() {
  static core_bindings::RealCore c;
  return c;
}

inline NormalizeHost real_normalize() {
  return [](const std::string& h) { return core().normalize_host(h); };
}

inline const ForgeHost& hosts() {
  static const ForgeHost h(real_normalize(), Endpoints{});
  return h;
}

struct ScratchDefaults {
  quarnel::testing::Scratch scratch;
  runtime::ManualExecutor main;
  settings::DefaultsStore store{scratch / "defaults.json", main};
};

}  // namespace quarnel::app::forge::testing
