// The desktop's address opener, stood in for on the end-to-end run's session bus: it owns
// the portal's name, prints "ready" once it does, and writes one line of JSON per OpenURI
// call into the file it is given (the address and the parent window's handle), answering
// as a browser that opened would. It ends on SIGTERM or SIGINT, or after ten minutes.

#include <gio/gio.h>
#include <glib-unix.h>

#include <cstdio>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

namespace {

struct Portal {
  std::string calls_file;
  GMainLoop* loop = nullptr;
};

constexpr const char* kXml =
    "<node><interface name='org.freedesktop.portal.OpenURI'>"
    "<method name='OpenURI'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='a{sv}' direction='in'/><arg type='o' direction='out'/></method>"
    "<property name='version' type='u' access='read'/>"
    "</interface></node>";

GVariant* get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                       GError**, gpointer) {
  return g_variant_new_uint32(4);
}

void call(GDBusConnection* bus, const gchar* sender, const gchar*, const gchar*, const gchar*,
          GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
  auto* portal = static_cast<Portal*>(data);
  const gchar* parent = "";
  const gchar* uri = "";
  GVariant* options = nullptr;
  g_variant_get(parameters, "(&s&s@a{sv})", &parent, &uri, &options);
  const gchar* token = "t";
  g_variant_lookup(options, "handle_token", "&s", &token);
  // The request's path is made from the caller's unique name, as the portals do.
  std::string caller = sender ? sender + 1 : "";
  for (char& c : caller)
    if (c == '.') c = '_';
  const std::string handle = "/org/freedesktop/portal/desktop/request/" + caller + "/" + token;
  const nlohmann::json line{{"uri", uri}, {"parent", parent}};
  std::ofstream(portal->calls_file, std::ios::app)
      << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
  g_variant_unref(options);
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", handle.c_str()));
  g_dbus_connection_emit_signal(
      bus, sender, handle.c_str(), "org.freedesktop.portal.Request", "Response",
      g_variant_new("(u@a{sv})", 0u, g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0)),
      nullptr);
}

gboolean stop(gpointer data) {
  g_main_loop_quit(static_cast<Portal*>(data)->loop);
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: quarnel-open-uri-portal-stand-in CALLS-FILE\n", stderr);
    return 2;
  }
  Portal portal{argv[1], g_main_loop_new(nullptr, FALSE)};
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return 1;
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kXml, nullptr);
  static const GDBusInterfaceVTable vtable = {&call, &get_property, nullptr, {}};
  const guint object =
      g_dbus_connection_register_object(bus, "/org/freedesktop/portal/desktop", info->interfaces[0],
                                        &vtable, &portal, nullptr, nullptr);
  const guint name = g_bus_own_name_on_connection(
      bus, "org.freedesktop.portal.Desktop", G_BUS_NAME_OWNER_FLAGS_NONE,
      +[](GDBusConnection*, const gchar*, gpointer) {
        std::puts("ready");
        std::fflush(stdout);
      },
      nullptr, nullptr, nullptr);
  g_unix_signal_add(SIGTERM, &stop, &portal);
  g_unix_signal_add(SIGINT, &stop, &portal);
  g_timeout_add_seconds(600, &stop, &portal);
  g_main_loop_run(portal.loop);
  g_bus_unown_name(name);
  g_dbus_connection_unregister_object(bus, object);
  g_dbus_node_info_unref(info);
  g_object_unref(bus);
  g_main_loop_unref(portal.loop);
  return 0;
}
