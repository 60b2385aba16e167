#pragma once
// One object exported on a bus connection for as long as its owner lives: the interface
// named in the introspection text, answered by `vtable` with `user_data`. Without a
// connection, or with text that does not parse, nothing is exported.

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GDBusInterfaceVTable GDBusInterfaceVTable;

namespace quarnel::app::studio {

class BusObject {
 public:
  BusObject(GDBusConnection* bus, const char* path, const char* introspection,
            const char* interface, const GDBusInterfaceVTable* vtable, void* user_data);
  ~BusObject();
  BusObject(const BusObject&) = delete;
  BusObject& operator=(const BusObject&) = delete;

 private:
  GDBusConnection* bus_ = nullptr;
  unsigned registration_ = 0;
};

}  // namespace quarnel::app::studio
