// The desktop application, which quarnel-studio runs for everything but what its command
// line answers alone.

#include <dlfcn.h>
#include <fontconfig/fontconfig.h>
#include <gtk/gtk.h>
#include <gtkmm/init.h>

#include <cstdio>
#include <string_view>
#include <thread>
#include <vector>

#include "command_line.hpp"
#include "core_choice.hpp"
#include "quarnel/app/studio_application.hpp"
#include "quarnel/app/studio_options.hpp"
#include "quarnel/util/allocator.hpp"

int main(int argc, char** argv) {
  quarnel::util::allocator::tune_for_documents();
  using namespace quarnel::app;
  using namespace quarnel::app::studio;
  std::vector<std::string_view> args(argv + 1, argv + argc);
  auto command_line = answer_command_line(args);
  if (command_line.answered) return *command_line.answered;
  // Fontconfig reads its configuration and font caches the first time a window measures
  // text, on the main thread, before the first frame; read here beside GTK's own start-up
  // they are ready by then. Fontconfig guards its set-up itself.
  std::thread([] { FcInit(); }).detach();
#ifdef QUARNEL_GL_DRIVER
  // GDK opens the display's GL while it starts: Mesa's driver and the LLVM it links, tens of
  // milliseconds of loading and relocating on the main thread, and twice where EGL falls back
  // to GLX, which unloads the driver in between. Loaded here, on a thread of its own and with
  // the flags Mesa opens it with, it is in place by then and stays: each of those loads finds
  // it loaded. Drivers the user points Mesa at elsewhere are Mesa's to load.
  if (!g_getenv("LIBGL_DRIVERS_PATH"))
    std::thread([] { (void)dlopen(QUARNEL_GL_DRIVER, RTLD_NOW | RTLD_GLOBAL); }).detach();
#endif
  // The program's name for GLib and the desktop (the recent files it opened, its windows'
  // class) whatever the file run is called: quarnel-studio runs it from libexec.
  g_set_prgname("quarnel-studio");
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
  StudioApplication app(*core, std::move(command_line.options));
  return app.run(argv[0]);
}
