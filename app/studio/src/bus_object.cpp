/*
 * Exports one D-Bus object in the constructor and withdraws it in the destructor, holding a
 * reference to the connection in between.
 */
#include "bus_object.hpp"

#include <gio/gio.h>

namespace quarnel::app::studio {

BusObject::BusObject(GDBusConnection* bus, const char* path, const char* introspection,
                     const char* interface, const GDBusInterfaceVTable* vtable, void* user_data)
    : bus_(bus) {
  if (!bus_) return;
  g_object_ref(bus_);
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection, nullptr);
  if (!node) return;
  // The connection keeps its own reference to the interface description, so the node can go right
  // after; a failed registration leaves 0, which the destructor skips.
  registration_ = g_dbus_connection_register_object(
      bus_, path, g_dbus_node_info_lookup_interface(node, interface), vtable, user_data, nullptr,
      nullptr);
  g_dbus_node_info_unref(node);
}

BusObject::~BusObject() {
  if (!bus_) return;
  if (registration_) g_dbus_connection_unregister_object(bus_, registration_);
  g_object_unref(bus_);
}

}  // namespace quarnel::app::studio
