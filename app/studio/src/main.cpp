// quarnel-studio: the desktop application.

#include <fontconfig/fontconfig.h>
#include <gtk/gtk.h>
#include <gtkmm/init.h>

#include <cstdio>
#include <string_view>
#include <thread>
#include <vector>

#include "core_choice.hpp"
#include "quarnel/app/studio_application.hpp"
#include "quarnel/app/studio_options.hpp"
#include "quarnel/util/allocator.hpp"

int main(int argc, char** argv) {
  quarnel::util::allocator::tune_for_documents();
  using namespace quarnel::app;
  using namespace quarnel::app::studio;
  std::vector<std::string_view> args(argv + 1, argv + argc);
  auto options = parse_studio_options(args);
  if (!options) {
    std::fprintf(stderr, "%s\n%s", options.error().c_str(), studio_usage().c_str());
    return 2;
  }
  if (options->help) {
    std::fputs(studio_usage().c_str(), stdout);
    return 0;
  }
  if (options->version) {
    std::fputs(studio_version().c_str(), stdout);
    return 0;
  }
  // Fontconfig reads its configuration and font caches the first time a window measures
  // text, on the main thread, before the first frame; read here beside GTK's own start-up
  // they are ready by then. Fontconfig guards its set-up itself.
  std::thread([] { FcInit(); }).detach();
  if (!gtk_init_check()) {
    std::fputs(
        "quarnel-studio: no display to open a window on.\n"
        "Render a document without one with `scripts/run render FILE`.\n",
        stderr);
    return 2;
  }
  // The views are gtkmm widgets inside windows of the libadwaita application.
  Gtk::init_gtkmm_internals();
  auto core = make_core();
  StudioApplication app(*core, std::move(*options));
  return app.run(argv[0]);
}
