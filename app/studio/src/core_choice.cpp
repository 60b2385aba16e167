#include "core_choice.hpp"

#ifdef QUARNEL_HAVE_REAL_CORE
#include "quarnel/app/real_core.hpp"
#else
#include "quarnel/app/stub_core.hpp"
#endif

namespace quarnel::app::studio {

#ifdef QUARNEL_HAVE_REAL_CORE
std::unique_ptr<core_api::CoreApi> make_core() {
  return std::make_unique<core_bindings::RealCore>();
}
#else
// Without the core's bindings every render fails with the stub's message.
std::unique_ptr<core_api::CoreApi> make_core() { return std::make_unique<core_api::StubCore>(); }
#endif

}  // namespace quarnel::app::studio
