/*
 * Hands each request to a desktop service asynchronously and falls back step by step when that
 * service does not answer. A request puts what its callback needs on the heap, including a
 * reference on the parent window, and the callback frees it however the call ends. Revealing files
 * tries the file manager on the session bus, then the folder through the portal, then GTK's
 * launcher; links start at the portal. A cancelled portal request counts as the user's answer, so
 * nothing else opens after it.
 */
#include "platform_gtk.hpp"

#include <gtk/gtk.h>
#include <libportal-gtk4/portal-gtk4.h>
#include <libportal/portal.h>

#include <memory>

#include "quarnel/app/log.hpp"

namespace quarnel::app::studio {

namespace {

constexpr runtime::log::Category kPlatform{"platform"};

// State of a portal call that outlives the function starting it. The callback owns it through a
// unique_ptr, but the struct has no destructor of its own, so the callback must release the window
// reference and the exported parent by hand. Both are null when the caller gave no window.
struct UriRequest {
  GtkWindow* parent;  // held by a reference
  // For a folder request this is the parent folder's URI, used by the fallback alone; the portal
  // is given the file's own URI.
  std::string uri;
  XdpParent* xdp_parent;
};

void show_with_gtk(GtkWindow* parent, const std::string& uri) {
  gtk_show_uri(parent, uri.c_str(), GDK_CURRENT_TIME);
}

XdpPortal* shared_portal() {
  // Made at the first call and never unreferenced, so callers borrow it and must not release it.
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
  // The reference keeps the window object valid for the fallback even if the window is closed
  // before the portal answers.
  auto* request = new UriRequest{parent ? GTK_WINDOW(g_object_ref(parent)) : nullptr, uri,
                                 parent ? xdp_parent_new_gtk(parent) : nullptr};
  xdp_portal_open_uri(
      portal, request->xdp_parent, uri.c_str(), XDP_OPEN_URI_FLAG_NONE, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<UriRequest> r(static_cast<UriRequest*>(data));
        GError* error = nullptr;
        if (!xdp_portal_open_uri_finish(XDP_PORTAL(source), result, &error)) {
          // Dismissing the portal's dialog arrives as this error, and the link must not open after
          // that. The flag is read before the error is freed.
          const bool cancelled = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
          if (error) g_error_free(error);
          if (!cancelled) show_with_gtk(r->parent, r->uri);
        }
        if (r->xdp_parent) xdp_parent_free(r->xdp_parent);
        if (r->parent) g_object_unref(r->parent);
      },
      request);
}

namespace {

// The OpenDirectory portal shows the file's folder (selecting it where the file manager
// can); without a portal the folder opens by GTK's launcher.
void open_parent_folder(GtkWindow* parent, const std::string& path) {
  GFile* file = g_file_new_for_path(path.c_str());
  char* file_uri = g_file_get_uri(file);
  std::string folder_uri;
  // A path without a parent, such as /, gives null and leaves folder_uri empty, which turns the
  // launcher fallbacks off.
  if (GFile* folder = g_file_get_parent(file)) {
    char* uri = g_file_get_uri(folder);
    folder_uri = uri;
    g_free(uri);
    g_object_unref(folder);
  }
  g_object_unref(file);
  XdpPortal* portal = shared_portal();
  if (!portal) {
    if (!folder_uri.empty()) show_with_gtk(parent, folder_uri);
    g_free(file_uri);
    return;
  }
  auto* request = new UriRequest{parent ? GTK_WINDOW(g_object_ref(parent)) : nullptr, folder_uri,
                                 parent ? xdp_parent_new_gtk(parent) : nullptr};
  xdp_portal_open_directory(
      portal, request->xdp_parent, file_uri, XDP_OPEN_URI_FLAG_NONE, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<UriRequest> r(static_cast<UriRequest*>(data));
        GError* error = nullptr;
        if (!xdp_portal_open_directory_finish(XDP_PORTAL(source), result, &error) &&
            !r->uri.empty()) {
          const bool cancelled = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
          if (!cancelled) show_with_gtk(r->parent, r->uri);
        }
        if (error) g_error_free(error);
        if (r->xdp_parent) xdp_parent_free(r->xdp_parent);
        if (r->parent) g_object_unref(r->parent);
      },
      request);
  g_free(file_uri);
}

struct RevealRequest {
  GtkWindow* parent;  // held by a reference
  std::string first;
};

}  // namespace

void reveal_files(GtkWindow* parent, const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) {
    open_parent_folder(parent, paths.front());
    return;
  }
  GVariantBuilder uris;
  g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
  for (const auto& p : paths) {
    char* uri = g_filename_to_uri(p.c_str(), nullptr, nullptr);
    // A path that cannot become a URI, such as a relative one, gives null and is left out; g_free
    // accepts the null.
    if (uri) g_variant_builder_add(&uris, "s", uri);
    g_free(uri);
  }
  // The fallback opens one folder only, so the first path is enough: for /a/x.md and /b/y.md it is
  // /a that opens.
  auto* request =
      new RevealRequest{parent ? GTK_WINDOW(g_object_ref(parent)) : nullptr, paths.front()};
  // The call consumes the builder. The 5000 is a timeout in milliseconds; a file manager that
  // stays silent that long ends in the error branch like a missing one.
  g_dbus_connection_call(
      bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
      "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr,
      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<RevealRequest> r(static_cast<RevealRequest*>(data));
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (reply) {
          g_variant_unref(reply);
        } else {
          // No file manager service: its folder opens instead.
          kPlatform.info("No file manager showed the items: {}", error ? error->message : "");
          // The folder request takes its own reference on the window, so the one held here can be
          // dropped right after.
          open_parent_folder(r->parent, r->first);
        }
        if (error) g_error_free(error);
        if (r->parent) g_object_unref(r->parent);
      },
      request);
  // The pending call keeps its own reference on the connection, so this one is not needed for the
  // reply.
  g_object_unref(bus);
}

void clipboard_set_png(const std::string& png_bytes) {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return;
  GdkClipboard* clipboard = gdk_display_get_clipboard(display);
  GBytes* bytes = g_bytes_new(png_bytes.data(), png_bytes.size());
  GdkTexture* texture = gdk_texture_new_from_bytes(bytes, nullptr);
  g_bytes_unref(bytes);
  if (!texture) {
    // Clears the earlier content too, so a paste cannot bring out an older copy in place of this
    // image.
    gdk_clipboard_set_content(clipboard, nullptr);
    return;
  }
  gdk_clipboard_set_texture(clipboard, texture);
  g_object_unref(texture);
}

}  // namespace quarnel::app::studio
