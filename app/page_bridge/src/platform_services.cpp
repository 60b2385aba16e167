/*
 * Keeps one unowned pointer to the installed platform services, and answers with a static
 * NoPlatform while it is null.
 */
#include "quarnel/app/platform_services.hpp"

namespace quarnel::app::page_bridge::platform {

namespace {
NoPlatform& no_platform() {
  static NoPlatform none;
  return none;
}
PlatformServices* installed = nullptr;
}  // namespace

PlatformServices& services() { return installed ? *installed : no_platform(); }

void install(PlatformServices* s) { installed = s; }

}  // namespace quarnel::app::page_bridge::platform
