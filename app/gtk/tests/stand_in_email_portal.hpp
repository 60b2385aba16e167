/*
 * Runs a small D-Bus service on a thread that the constructor starts. serve() makes that thread's
 * main context, loop and bus connection, and GDBus then runs call(), get() and acquired() there.
 * They record into members guarded by m_, which the test's thread polls through the public
 * accessors. The destructor joins the thread before it frees the recorded options.
 */
#pragma once
// A stand-in for the desktop's e-mail portal on the session bus: it records each
// ComposeEmail call's options and answers the request as a mail client that opened would.
// It serves from a thread and connection of its own, as a portal in another process would:
// the library asks it some things synchronously. The share sheet's display test and the
// end-to-end run's stand-in program both use it.

#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <unistd.h>

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quarnel::app::gtk {

class StandInEmailPortal {
 public:
  StandInEmailPortal() : thread_([this] { serve(); }) {}
  ~StandInEmailPortal() {
    {
      std::unique_lock lock(m_);
      ready_.wait(lock, [&] { return loop_ != nullptr; });
    }
    g_main_loop_quit(loop_);
    thread_.join();
    // The thread has ended, so nothing can add to calls_ and no lock is needed.
    for (GVariant* v : calls_) g_variant_unref(v);
  }
  bool owned() const {
    std::lock_guard lock(m_);
    return owned_;
  }
  std::size_t call_count() const {
    std::lock_guard lock(m_);
    return calls_.size();
  }
  // Empty when there is no such call, when the key is absent or when its value isn't a string. The
  // "&s" format lends a pointer into the variant, so the text is copied while the lock is held.
  std::optional<std::string> option(std::size_t call, const char* key) const {
    std::lock_guard lock(m_);
    if (call >= calls_.size()) return std::nullopt;
    const gchar* text = nullptr;
    if (!g_variant_lookup(calls_[call], key, "&s", &text) || !text) return std::nullopt;
    return std::string(text);
  }
  // The bytes of each file attached to a call, read when the call came.
  std::vector<std::string> attachments(std::size_t call) const {
    std::lock_guard lock(m_);
    return call < attachments_.size() ? attachments_[call] : std::vector<std::string>{};
  }
  // Unlike option(), finds a value of any type, such as an array.
  bool has(std::size_t call, const char* key) const {
    std::lock_guard lock(m_);
    if (call >= calls_.size()) return false;
    GVariant* value = g_variant_lookup_value(calls_[call], key, nullptr);
    if (value) g_variant_unref(value);
    return value != nullptr;
  }

 private:
  void serve() {
    GMainContext* context = g_main_context_new();
    // GDBus delivers callbacks to the context that is the thread's default when the connection,
    // object and name are set up. This must come first, or they would go to the main loop of the
    // program under test.
    g_main_context_push_thread_default(context);
    GMainLoop* loop = g_main_loop_new(context, FALSE);
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    // A connection of its own, since g_bus_get_sync would return the one shared by the whole
    // process. The message bus flag makes it register with the bus and get a unique name.
    GDBusConnection* bus =
        address
            ? g_dbus_connection_new_for_address_sync(
                  address,
                  static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                    G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                  nullptr, nullptr, nullptr)
            : nullptr;
    g_free(address);
    static const char* kXml =
        "<node><interface name='org.freedesktop.portal.Email'>"
        "<method name='ComposeEmail'><arg type='s' direction='in'/><arg type='a{sv}' direction='in'/>"
        "<arg type='o' direction='out'/></method><property name='version' type='u' access='read'/>"
        "</interface></node>";
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kXml, nullptr);
    static const GDBusInterfaceVTable vtable = {
        &StandInEmailPortal::call, &StandInEmailPortal::get, nullptr, {}};
    // Zero means not registered, and the clean-up below skips such an id.
    guint object = 0, name = 0;
    // Without a session bus the loop still runs, but owned() stays false and a caller waiting for
    // it times out.
    if (bus) {
      // The object is registered before the name is requested, so a client that finds the name
      // also finds the object.
      object =
          g_dbus_connection_register_object(bus, "/org/freedesktop/portal/desktop",
                                            info->interfaces[0], &vtable, this, nullptr, nullptr);
      name = g_bus_own_name_on_connection(bus, "org.freedesktop.portal.Desktop",
                                          G_BUS_NAME_OWNER_FLAGS_NONE,
                                          &StandInEmailPortal::acquired, nullptr, this, nullptr);
    }
    {
      std::lock_guard lock(m_);
      loop_ = loop;
    }
    ready_.notify_all();
    g_main_loop_run(loop);
    if (name) g_bus_unown_name(name);
    if (object) g_dbus_connection_unregister_object(bus, object);
    g_dbus_node_info_unref(info);
    if (bus) g_object_unref(bus);
    g_main_loop_unref(loop);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
  }
  static void acquired(GDBusConnection*, const gchar*, gpointer data) {
    auto* self = static_cast<StandInEmailPortal*>(data);
    std::lock_guard lock(self->m_);
    self->owned_ = true;
  }
  // Answers any property with the same number, which suffices because the interface declares only
  // version, of type u.
  static GVariant* get(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                       GError**, gpointer) {
    return g_variant_new_uint32(3);
  }
  static void call(GDBusConnection* bus, const gchar* sender, const gchar*, const gchar*,
                   const gchar*, GVariant* parameters, GDBusMethodInvocation* invocation,
                   gpointer data) {
    auto* self = static_cast<StandInEmailPortal*>(data);
    // This is a reference of our own; it goes into calls_ and is released by the destructor.
    GVariant* options = g_variant_get_child_value(parameters, 1);
    // The lookup leaves token as it is when the caller sent none, so the path then ends in "t".
    const gchar* token = "t";
    g_variant_lookup(options, "handle_token", "&s", &token);
    // The request's path is made from the caller's unique name, as the portals do.
    std::string caller = sender ? sender + 1 : "";
    // A bus name's dots aren't allowed in an object path: the sender ":1.42" has lost its colon
    // above and becomes "1_42", giving ".../request/1_42/t".
    for (char& c : caller)
      if (c == '.') c = '_';
    const std::string handle = "/org/freedesktop/portal/desktop/request/" + caller + "/" + token;
    std::vector<std::string> files;
    // Descriptors travel beside the message body; an "h" value in the options is only an index
    // into this list.
    GUnixFDList* fds =
        g_dbus_message_get_unix_fd_list(g_dbus_method_invocation_get_message(invocation));
    if (GVariant* handles =
            g_variant_lookup_value(options, "attachment_fds", G_VARIANT_TYPE("ah"))) {
      for (gsize i = 0; i < g_variant_n_children(handles); ++i) {
        gint32 index = 0;
        g_variant_get_child(handles, i, "h", &index);
        // The list hands out a duplicate, which is ours to close.
        const int fd = fds ? g_unix_fd_list_get(fds, index, nullptr) : -1;
        std::string bytes;
        if (fd >= 0) {
          // The duplicate shares its file position with the sender's descriptor, which may stand
          // at the end after writing.
          lseek(fd, 0, SEEK_SET);
          char buffer[65536];
          for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, n);
          close(fd);
        }
        // A file that couldn't be read still adds an empty entry, so positions match the caller's
        // order.
        files.push_back(std::move(bytes));
      }
      g_variant_unref(handles);
    }
    {
      // Both lists grow under one lock, so an index below call_count() is valid in each.
      std::lock_guard lock(self->m_);
      self->calls_.push_back(options);
      self->attachments_.push_back(std::move(files));
    }
    // The reply carries the request's path and goes out before the Response signal on that path.
    // The signal is sent to the caller alone, with code 0 for success and no results.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", handle.c_str()));
    g_dbus_connection_emit_signal(
        bus, sender, handle.c_str(), "org.freedesktop.portal.Request", "Response",
        g_variant_new("(u@a{sv})", 0u, g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0)),
        nullptr);
  }

  mutable std::mutex m_;
  std::condition_variable ready_;
  GMainLoop* loop_ = nullptr;
  bool owned_ = false;
  std::vector<GVariant*> calls_;  // the options of each call
  std::vector<std::vector<std::string>> attachments_;
  // Declared last because members are constructed in this order: serve() starts at once and uses
  // the mutex, the condition and the fields above.
  std::thread thread_;
};

}  // namespace quarnel::app::gtk
