/*
 * Carries out what a preview asks of the desktop by passing it to the window hooks in `windows_`,
 * or to fontconfig, the clipboard, GIO and the file manager. Each hook may be empty, so it is
 * tested before it is called, and an empty one means a simpler fallback or no action. Registry
 * calls first turn the preview's reference into the shared controller the registry holds. Files to
 * be opened pass the link policy before GIO sees them, and a refusal or a failed launch ends in
 * `fail()`, which rings the bell if there is one.
 */
#include "desktop_platform.hpp"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include "platform_gtk.hpp"
#include "quarnel/app/document_place.hpp"
#include "quarnel/app/document_registry.hpp"
#include "quarnel/app/folder_sequence.hpp"
#include "quarnel/app/installed_fonts.hpp"
#include "quarnel/app/link_policy.hpp"
#include "quarnel/app/log.hpp"

namespace quarnel::app::studio {

namespace {

constexpr runtime::log::Category kPlatform{"platform"};

}  // namespace

namespace {

// Compares addresses after a cast, because the registry holds its controllers as another type than
// the handle given here. The answer is the registry's own shared pointer, which a bare reference
// could not supply, or null for a preview it does not hold.
std::shared_ptr<model::DocumentPreview> registered(model::DocumentRegistry& registry,
                                                   page_bridge::PreviewHandle& preview) {
  for (auto& c : registry.controllers())
    if (dynamic_cast<page_bridge::PreviewHandle*>(c.get()) == &preview) return c;
  return nullptr;
}

}  // namespace

// Documents register with the registry when their model follows the file; a preview named
// here again (a rename) moves to its new file there.
void DesktopPlatform::register_document(const files::Url& file,
                                        page_bridge::PreviewHandle& preview) {
  // The registry is asked for at each call and not kept; a missing hook and a null answer both end
  // the call quietly.
  model::DocumentRegistry* registry = windows_.registry ? windows_.registry() : nullptr;
  if (!registry) return;
  if (auto controller = registered(*registry, preview))
    registry->register_document(file, controller);
}

void DesktopPlatform::unregister_document(page_bridge::PreviewHandle& preview) {
  model::DocumentRegistry* registry = windows_.registry ? windows_.registry() : nullptr;
  if (!registry) return;
  // The local shared pointer keeps the controller alive until `unregister` has returned, even if
  // the registry drops its own.
  if (auto controller = registered(*registry, preview)) registry->unregister(*controller);
}

void DesktopPlatform::show(const files::DocumentPlace& place, const files::DocumentPlace* from) {
  if (!place.url.is_file()) {
    fail();
    return;
  }
  // The fallback below passes just the path, so the rest of the place and `from` are lost there.
  if (windows_.show) return windows_.show(place, from);
  if (windows_.open) windows_.open(place.url.path());
}

GtkWindow* DesktopPlatform::window_of(page_bridge::PreviewHandle& preview) const {
  return windows_.window_showing ? windows_.window_showing(preview) : nullptr;
}

void DesktopPlatform::bring_to_front(page_bridge::PreviewHandle& preview) {
  if (windows_.bring_forward) {
    windows_.bring_forward(preview);
    return;
  }
  // Presenting raises the window but selects no tab in it, which is why the hook comes first.
  if (GtkWindow* window = window_of(preview)) gtk_window_present(window);
}

void DesktopPlatform::fail() {
  if (windows_.error_bell) windows_.error_bell();
}

// The names fontconfig gives are the ones the preview's web view finds fonts by, and the
// ones the settings window lists: both sides read the same listing.
std::set<std::string> DesktopPlatform::installed_font_family_names() {
  return settings::installed_fonts::FontconfigListing().installed_family_names();
}

bool DesktopPlatform::can_load_font_family(const std::string& family) {
  return settings::installed_fonts::FontconfigListing().can_load_family(family);
}

// fontconfig lists fonts, not named faces: a family comes without its faces' names.
std::vector<page_bridge::InstalledFontFamily> DesktopPlatform::installed_font_families() {
  std::vector<page_bridge::InstalledFontFamily> out;
  for (auto& f : settings::installed_fonts::FontconfigListing().installed_families())
    out.push_back({std::move(f.name), {}, f.is_fixed_pitch});
  return out;
}

// Tries the handlers in a fixed order: "close", a step between documents, the window's keys, then
// the base class. A hook that answers false lets the command go on to the next handler.
void DesktopPlatform::key_command(const std::string& command, std::int64_t count,
                                  const std::optional<std::string>& arg,
                                  page_bridge::PreviewHandle& from) {
  if (command == "close") {
    // With a close hook, its answer tells whether anything was closed; without one, a window must
    // be found first, so `gtk_window_close` below never gets null.
    if (windows_.close ? !windows_.close(from) : !window_of(from))
      from.key_message("No window to close");
    else if (!windows_.close)
      gtk_window_close(window_of(from));
    return;
  }
  if (auto step = model::document_step(command, count))
    if (windows_.step_document && windows_.step_document(*step, from)) return;
  if (windows_.window_key && windows_.window_key(command, count, arg, from)) return;
  page_bridge::KeyCommands::key_command(command, count, arg, from);
}

void DesktopPlatform::set_string(const std::string& text) { gtk::clipboard_set_text(text); }

void DesktopPlatform::set_html(const std::string& html, const std::string& plain) {
  gtk::clipboard_set_html(html, plain);
}

// GTK's clipboard carries pixels, not a size in points: the image goes as it is.
void DesktopPlatform::set_image(const std::string& png, page_bridge::PointSize) {
  clipboard_set_png(png);
}

void DesktopPlatform::open(const files::Url& url) {
  if (url.is_file()) {
    open_file(url);
    return;
  }
  open_external_uri(nullptr, url.path());
}

void DesktopPlatform::open_file(const files::Url& file) {
  // Launchers, scripts and executables are never handed to their default application.
  if (!page_bridge::link_policy::is_safe_to_open(file)) {
    kPlatform.notice("Refused to open a file that is not safe to open: {}",
                     runtime::log::Private{file.path()});
    fail();
    return;
  }
  GFile* gfile = g_file_new_for_path(file.path().c_str());
  char* uri = g_file_get_uri(gfile);
  g_object_unref(gfile);
  struct Call {
    DesktopPlatform* self;
  };
  // The launch finishes later on the main loop, so `Call` is allocated here and the callback takes
  // ownership, freeing it on success and failure alike.
  g_app_info_launch_default_for_uri_async(
      uri, nullptr, nullptr,
      +[](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Call> call(static_cast<Call*>(data));
        GError* error = nullptr;
        if (!g_app_info_launch_default_for_uri_finish(result, &error)) {
          kPlatform.notice("No application opened a file: {}", error ? error->message : "");
          if (error) g_error_free(error);
          call->self->fail();
        }
      },
      new Call{this});
  g_free(uri);
}

void DesktopPlatform::reveal(const std::vector<files::Url>& files) {
  std::vector<std::string> paths;
  // URLs that are not files have no place in a file manager and are dropped.
  for (const auto& f : files)
    if (f.is_file()) paths.push_back(f.path());
  reveal_files(nullptr, paths);
}

void DesktopPlatform::show_mockup(const files::Url& folder, const files::Url& page) {
  // Without a viewer the page is shown in the file manager instead.
  if (!page.is_file() || !windows_.show_mockup) return reveal({page});
  windows_.show_mockup(folder, page);
}

void DesktopPlatform::open_in_editor(const files::Url& file, std::int64_t line) {
  if (file.is_file() && windows_.open_in_editor) windows_.open_in_editor(file.path(), line);
}

}  // namespace quarnel::app::studio
