#include "quarnel/app/default_viewer.hpp"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

namespace quarnel::app {

namespace {

DesktopApp describe(GAppInfo* info) {
    const char* id = g_app_info_get_id(info);
    const char* name = g_app_info_get_display_name(info);
    return {id ? id : "", name ? name : (id ? id : "")};
}

std::string desktop_id(std::string_view app_id) {
    std::string id(app_id);
    if (!id.ends_with(".desktop")) id += ".desktop";
    return id;
}

}  // namespace

namespace default_viewer {

std::optional<DesktopApp> current(std::string_view content_type) {
    GAppInfo* info = g_app_info_get_default_for_type(std::string(content_type).c_str(), FALSE);
    if (!info) return std::nullopt;
    auto app = describe(info);
    g_object_unref(info);
    return app;
}

bool is_this_app(const std::optional<DesktopApp>& app, std::string_view this_app_id) {
    return app && app->id == desktop_id(this_app_id);
}

std::expected<void, std::string> make_default(std::string_view this_app_id) {
    GDesktopAppInfo* info = g_desktop_app_info_new(desktop_id(this_app_id).c_str());
    if (!info) return std::unexpected(std::string("The application's desktop file is not installed."));
    GError* error = nullptr;
    bool ok = g_app_info_set_as_default_for_type(G_APP_INFO(info), std::string(kMarkdownType).c_str(), &error);
    if (ok) ok = g_app_info_set_as_default_for_extension(G_APP_INFO(info), "md", &error);
    std::string message = ok ? "" : (error && error->message ? error->message : "The default could not be changed.");
    if (error) g_error_free(error);
    g_object_unref(info);
    if (!ok) return std::unexpected(std::move(message));
    return {};
}

}  // namespace default_viewer

namespace editor_choice {

std::vector<DesktopApp> candidates(std::string_view this_app_id) {
    std::vector<DesktopApp> out;
    GList* all = g_app_info_get_all_for_type(std::string(default_viewer::kMarkdownType).c_str());
    const auto self = desktop_id(this_app_id);
    for (GList* l = all; l; l = l->next) {
        auto app = describe(G_APP_INFO(l->data));
        if (app.id != self && !app.id.empty()) out.push_back(std::move(app));
    }
    g_list_free_full(all, g_object_unref);
    return out;
}

std::optional<DesktopApp> automatic(std::string_view this_app_id) {
    auto plain = default_viewer::current("text/plain");
    if (plain && plain->id != desktop_id(this_app_id)) return plain;
    auto list = candidates(this_app_id);
    if (!list.empty()) return list.front();
    return std::nullopt;
}

}  // namespace editor_choice

}  // namespace quarnel::app
