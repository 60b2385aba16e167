#include "desktop_platform.hpp"

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <pango/pangocairo.h>

#include "platform_gtk.hpp"
#include "quarnel/app/document_place.hpp"
#include "quarnel/app/link_policy.hpp"
#include "quarnel/app/log.hpp"

namespace quarnel::app {

namespace {

constexpr log::Category kPlatform{"platform"};

std::vector<InstalledFontFamily> pango_families() {
    std::vector<InstalledFontFamily> out;
    PangoFontMap* map = pango_cairo_font_map_get_default();
    PangoFontFamily** families = nullptr;
    int count = 0;
    pango_font_map_list_families(map, &families, &count);
    for (int i = 0; i < count; ++i) {
        InstalledFontFamily family;
        family.name = pango_font_family_get_name(families[i]);
        family.fixed_pitch = pango_font_family_is_monospace(families[i]);
        PangoFontFace** faces = nullptr;
        int face_count = 0;
        pango_font_family_list_faces(families[i], &faces, &face_count);
        for (int f = 0; f < face_count; ++f) family.faces.emplace_back(pango_font_face_get_face_name(faces[f]));
        g_free(faces);
        if (!family.faces.empty()) out.push_back(std::move(family));
    }
    g_free(families);
    return out;
}

}  // namespace

void DesktopPlatform::register_document(const Url& file, PreviewHandle& preview) { documents_[&preview] = file.path(); }

void DesktopPlatform::unregister_document(PreviewHandle& preview) { documents_.erase(&preview); }

void DesktopPlatform::show(const DocumentPlace& place, const DocumentPlace*) {
    if (!place.url.is_file()) {
        fail();
        return;
    }
    if (windows_.open) windows_.open(place.url.path());
}

GtkWindow* DesktopPlatform::window_of(PreviewHandle& preview) const {
    const auto it = documents_.find(&preview);
    return it == documents_.end() || !windows_.window_for ? nullptr : windows_.window_for(it->second);
}

void DesktopPlatform::bring_to_front(PreviewHandle& preview) {
    if (GtkWindow* window = window_of(preview)) gtk_window_present(window);
}

void DesktopPlatform::fail() {
    if (windows_.error_bell) windows_.error_bell();
}

std::set<std::string> DesktopPlatform::installed_font_family_names() {
    std::set<std::string> names;
    for (auto& f : pango_families()) names.insert(f.name);
    return names;
}

bool DesktopPlatform::can_load_font_family(const std::string& family) {
    for (auto& f : pango_families())
        if (f.name == family) return !f.faces.empty();
    return false;
}

std::vector<InstalledFontFamily> DesktopPlatform::installed_font_families() { return pango_families(); }

void DesktopPlatform::key_command(const std::string& command, std::int64_t count, const std::optional<std::string>& arg,
                                  PreviewHandle& from) {
    if (command == "close") {
        if (GtkWindow* window = window_of(from))
            gtk_window_close(window);
        else
            from.key_message("No window to close");
        return;
    }
    // Tabs, window cycling and document steps come with tabbed windows; until then the
    // page says so.
    KeyCommands::key_command(command, count, arg, from);
}

void DesktopPlatform::set_string(const std::string& text) { clipboard_set_text(text); }

void DesktopPlatform::set_html(const std::string& html, const std::string& plain) { clipboard_set_html(html, plain); }

// GTK's clipboard carries pixels, not a size in points: the image goes as it is.
void DesktopPlatform::set_image(const std::string& png, PointSize) { clipboard_set_png(png); }

void DesktopPlatform::open(const Url& url) {
    if (url.is_file()) {
        open_file(url);
        return;
    }
    open_external_uri(nullptr, url.path());
}

void DesktopPlatform::open_file(const Url& file) {
    // Launchers, scripts and executables are never handed to their default application.
    if (!link_policy::is_safe_to_open(file)) {
        kPlatform.notice("Refused to open a file that is not safe to open: {}", log::Private{file.path()});
        fail();
        return;
    }
    GFile* gfile = g_file_new_for_path(file.path().c_str());
    char* uri = g_file_get_uri(gfile);
    g_object_unref(gfile);
    struct Call {
        DesktopPlatform* self;
    };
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

void DesktopPlatform::reveal(const std::vector<Url>& files) {
    std::vector<std::string> paths;
    for (const auto& f : files)
        if (f.is_file()) paths.push_back(f.path());
    reveal_files(nullptr, paths);
}

// The editor launcher comes with its own settings; until then the request fails audibly.
void DesktopPlatform::open_in_editor(const Url&, std::int64_t) { fail(); }

}  // namespace quarnel::app
