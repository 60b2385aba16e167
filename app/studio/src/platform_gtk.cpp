#include "platform_gtk.hpp"

#include <gtk/gtk.h>
#include <libportal-gtk4/portal-gtk4.h>
#include <libportal/portal.h>

#include "quarnel/app/log.hpp"

namespace quarnel::app {

namespace {

constexpr log::Category kPlatform{"platform"};

struct UriRequest {
    GtkWindow* parent;  // held by a reference
    std::string uri;
    XdpParent* xdp_parent;
};

void show_with_gtk(GtkWindow* parent, const std::string& uri) {
    gtk_show_uri(parent, uri.c_str(), GDK_CURRENT_TIME);
}

XdpPortal* shared_portal() {
    static XdpPortal* portal = xdp_portal_new();
    return portal;
}

}  // namespace

void open_external_uri(GtkWindow* parent, const std::string& uri) {
    XdpPortal* portal = shared_portal();
    if (!portal) {
        show_with_gtk(parent, uri);
        return;
    }
    auto* request = new UriRequest{parent ? GTK_WINDOW(g_object_ref(parent)) : nullptr, uri,
                                   parent ? xdp_parent_new_gtk(parent) : nullptr};
    xdp_portal_open_uri(
        portal, request->xdp_parent, uri.c_str(), XDP_OPEN_URI_FLAG_NONE, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<UriRequest> r(static_cast<UriRequest*>(data));
            GError* error = nullptr;
            if (!xdp_portal_open_uri_finish(XDP_PORTAL(source), result, &error)) {
                const bool cancelled = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
                if (error) g_error_free(error);
                if (!cancelled) show_with_gtk(r->parent, r->uri);
            }
            if (r->xdp_parent) xdp_parent_free(r->xdp_parent);
            if (r->parent) g_object_unref(r->parent);
        },
        request);
}

void reveal_files(GtkWindow* parent, const std::vector<std::string>& paths) {
    if (paths.empty()) return;
    GVariantBuilder uris;
    g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
    for (const auto& p : paths) {
        char* uri = g_filename_to_uri(p.c_str(), nullptr, nullptr);
        if (uri) g_variant_builder_add(&uris, "s", uri);
        g_free(uri);
    }
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus) {
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_sync(
            bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
            "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
        g_object_unref(bus);
        if (reply) {
            g_variant_unref(reply);
            return;
        }
        kPlatform.info("No file manager showed the items: {}", error ? error->message : "");
        if (error) g_error_free(error);
    } else {
        g_variant_builder_clear(&uris);
    }
    // Without a file manager service, open the first file's folder.
    GFile* file = g_file_new_for_path(paths.front().c_str());
    GFile* folder = g_file_get_parent(file);
    if (folder) {
        char* uri = g_file_get_uri(folder);
        open_external_uri(parent, uri);
        g_free(uri);
        g_object_unref(folder);
    }
    g_object_unref(file);
}

void clipboard_set_text(const std::string& text) {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return;
    gdk_clipboard_set_text(gdk_display_get_clipboard(display), text.c_str());
}

void clipboard_set_html(const std::string& html, const std::string& plain) {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return;
    GBytes* html_bytes = g_bytes_new(html.data(), html.size());
    GBytes* plain_bytes = g_bytes_new(plain.data(), plain.size());
    GdkContentProvider* providers[] = {
        gdk_content_provider_new_for_bytes("text/html", html_bytes),
        gdk_content_provider_new_for_bytes("text/plain;charset=utf-8", plain_bytes),
        gdk_content_provider_new_for_bytes("text/plain", plain_bytes),
    };
    GdkContentProvider* both = gdk_content_provider_new_union(providers, 3);
    gdk_clipboard_set_content(gdk_display_get_clipboard(display), both);
    g_object_unref(both);
    g_bytes_unref(html_bytes);
    g_bytes_unref(plain_bytes);
}

void clipboard_set_png(const std::string& png_bytes) {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return;
    GdkClipboard* clipboard = gdk_display_get_clipboard(display);
    GBytes* bytes = g_bytes_new(png_bytes.data(), png_bytes.size());
    GdkTexture* texture = gdk_texture_new_from_bytes(bytes, nullptr);
    g_bytes_unref(bytes);
    if (!texture) {
        gdk_clipboard_set_content(clipboard, nullptr);
        return;
    }
    gdk_clipboard_set_texture(clipboard, texture);
    g_object_unref(texture);
}

}  // namespace quarnel::app
