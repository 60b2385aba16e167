/*
 * Publishes the reader as a media player on the bus. GDBus calls the static functions with a
 * pointer to `State`, which answers properties straight from the reader and keeps little of its
 * own: the bus handles, the track number and whether a reading was active. Commands go the other
 * way, from `method_call` to `ReadAloud::handle`, or to `listen` for a document's URI. Whenever
 * the reader reports a change, `send_changes` sends the properties that may have moved.
 */
#include "mpris_server.hpp"

#include <gio/gio.h>

#include <cmath>
#include <string>

#include "quarnel/app/read_aloud.hpp"

namespace quarnel::app::studio {

namespace {

// The order of the two interfaces matters: the constructor registers them by index, and
// `send_changes` takes `registrations[1]` to be the player. A property added here also needs a
// branch in `State::property`, or reading it gives an error.
constexpr const char* kIntrospection = R"(<node>
  <interface name="org.mpris.MediaPlayer2">
    <method name="Raise"/>
    <method name="Quit"/>
    <property name="CanQuit" type="b" access="read"/>
    <property name="CanRaise" type="b" access="read"/>
    <property name="HasTrackList" type="b" access="read"/>
    <property name="Identity" type="s" access="read"/>
    <property name="DesktopEntry" type="s" access="read"/>
    <property name="SupportedUriSchemes" type="as" access="read"/>
    <property name="SupportedMimeTypes" type="as" access="read"/>
  </interface>
  <interface name="org.mpris.MediaPlayer2.Player">
    <method name="Next"/>
    <method name="Previous"/>
    <method name="Pause"/>
    <method name="PlayPause"/>
    <method name="Stop"/>
    <method name="Play"/>
    <method name="Seek"><arg type="x" name="Offset" direction="in"/></method>
    <method name="SetPosition">
      <arg type="o" name="TrackId" direction="in"/>
      <arg type="x" name="Position" direction="in"/>
    </method>
    <method name="OpenUri"><arg type="s" name="Uri" direction="in"/></method>
    <signal name="Seeked"><arg type="x" name="Position"/></signal>
    <property name="PlaybackStatus" type="s" access="read"/>
    <property name="Rate" type="d" access="readwrite"/>
    <property name="Metadata" type="a{sv}" access="read"/>
    <property name="Volume" type="d" access="readwrite"/>
    <property name="Position" type="x" access="read"/>
    <property name="MinimumRate" type="d" access="read"/>
    <property name="MaximumRate" type="d" access="read"/>
    <property name="CanGoNext" type="b" access="read"/>
    <property name="CanGoPrevious" type="b" access="read"/>
    <property name="CanPlay" type="b" access="read"/>
    <property name="CanPause" type="b" access="read"/>
    <property name="CanSeek" type="b" access="read"/>
    <property name="CanControl" type="b" access="read"/>
  </interface>
</node>)";

constexpr const char* kPath = "/org/mpris/MediaPlayer2";
constexpr const char* kPlayer = "org.mpris.MediaPlayer2.Player";

// MPRIS counts time in whole microseconds, so 1.5 seconds becomes 1500000. Rounding keeps a
// product just under a whole number from losing one.
gint64 microseconds(double seconds) { return static_cast<gint64>(std::llround(seconds * 1e6)); }

}  // namespace

// Lives on the heap behind `state_`, so its address stays fixed while GDBus and the subscription
// hold pointers to it.
struct MprisServer::State {
  explicit State(readaloud::ReadAloud& r) : reader(r) {}
  readaloud::ReadAloud& reader;
  std::function<void(const std::string& path)> listen;
  // Holds a reference of its own once set; null means that nothing was published and there is
  // nothing to take down.
  GDBusConnection* bus = nullptr;
  GDBusNodeInfo* node = nullptr;
  guint owner = 0;
  // Zero marks an interface that could not be registered.
  guint registrations[2] = {0, 0};
  std::uint64_t track = 0;  // a new id for every reading started
  // The state at the last signal sent, compared with the present one to notice that a reading has
  // started.
  bool was_active = false;
  runtime::Subscription changed;

  // No playing info means stopped; with info, a rate of 0 means paused and a rate above 0 playing.
  GVariant* status() const {
    const auto info = reader.now_playing_info();
    if (!info) return g_variant_new_string("Stopped");
    return g_variant_new_string(info->playback_rate > 0 ? "Playing" : "Paused");
  }

  // Gives an empty dictionary when nothing is being read. The builder takes over the new variants
  // added to it, so none of them is released here.
  GVariant* metadata() const {
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("a{sv}"));
    if (const auto info = reader.now_playing_info()) {
      // The track id must be a D-Bus object path, so the number is appended to a fixed path: track
      // 3 gives "/studio/quarnel/Studio/Reading/3".
      const std::string id = "/studio/quarnel/Studio/Reading/" + std::to_string(track);
      g_variant_builder_add(&b, "{sv}", "mpris:trackid", g_variant_new_object_path(id.c_str()));
      g_variant_builder_add(&b, "{sv}", "xesam:title", g_variant_new_string(info->title.c_str()));
      const char* artists[] = {info->artist.c_str(), nullptr};
      g_variant_builder_add(&b, "{sv}", "xesam:artist", g_variant_new_strv(artists, 1));
      g_variant_builder_add(&b, "{sv}", "xesam:album", g_variant_new_string(info->album.c_str()));
      g_variant_builder_add(&b, "{sv}", "mpris:length",
                            g_variant_new_int64(microseconds(info->duration)));
    }
    return g_variant_builder_end(&b);
  }

  // Serves both single reads and the change signal, so the two cannot disagree about a value. The
  // result is a new variant for the caller to take over, or null for a name it does not know.
  GVariant* property(const std::string& name) const {
    const bool reading = reader.is_active();
    if (name == "CanQuit" || name == "CanRaise" || name == "HasTrackList" || name == "CanSeek")
      return g_variant_new_boolean(FALSE);
    if (name == "Identity") return g_variant_new_string("Quarnel Studio");
    if (name == "DesktopEntry") return g_variant_new_string("studio.quarnel.Studio");
    if (name == "SupportedUriSchemes") {
      const char* schemes[] = {"file", nullptr};
      return g_variant_new_strv(schemes, 1);
    }
    if (name == "SupportedMimeTypes") {
      const char* types[] = {"text/markdown", "text/asciidoc", nullptr};
      return g_variant_new_strv(types, 2);
    }
    if (name == "PlaybackStatus") return status();
    if (name == "Metadata") return metadata();
    // Equal minimum and maximum rates tell clients that the speed cannot be changed.
    if (name == "Rate" || name == "MinimumRate" || name == "MaximumRate" || name == "Volume")
      return g_variant_new_double(1.0);
    if (name == "Position") {
      const auto info = reader.now_playing_info();
      return g_variant_new_int64(info ? microseconds(info->elapsed) : 0);
    }
    // These follow the reading, so the controls are disabled while nothing is being read.
    if (name == "CanGoNext" || name == "CanGoPrevious" || name == "CanPlay" || name == "CanPause")
      return g_variant_new_boolean(reading);
    if (name == "CanControl") return g_variant_new_boolean(TRUE);
    return nullptr;
  }

  void send_changes() {
    if (!bus || registrations[1] == 0) return;
    // The number must rise before the metadata is built below, so that the signal already carries
    // the new id. The first start takes it from 0 to 1; a later change while the reader stays
    // active keeps 1, and clients see the same track.
    if (reader.is_active() && !was_active) ++track;
    was_active = reader.is_active();
    GVariantBuilder changed_props;
    g_variant_builder_init(&changed_props, G_VARIANT_TYPE("a{sv}"));
    for (const char* name : {"PlaybackStatus", "Metadata", "Position", "CanGoNext", "CanGoPrevious",
                             "CanPlay", "CanPause"})
      g_variant_builder_add(&changed_props, "{sv}", name, property(name));
    // A null destination broadcasts the signal. The last null stands for an empty list of
    // invalidated properties, since each changed value is sent along.
    g_dbus_connection_emit_signal(
        bus, nullptr, kPath, "org.freedesktop.DBus.Properties", "PropertiesChanged",
        g_variant_new("(sa{sv}as)", kPlayer, &changed_props, nullptr), nullptr);
  }
};

namespace {

// Every path must answer the invocation exactly once, as the answer gives up its reference. The
// playback commands fall through to the empty reply at the end, while `OpenUri` answers for itself
// and returns.
void method_call(GDBusConnection*, const char*, const char*, const char* interface,
                 const char* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                 gpointer data) {
  auto& s = *static_cast<MprisServer::State*>(data);
  const std::string name = method;
  using A = readaloud::RemoteAction;
  if (std::string(interface) == kPlayer) {
    if (name == "Play") s.reader.handle(A::play);
    if (name == "Pause") s.reader.handle(A::pause);
    if (name == "PlayPause") s.reader.handle(A::toggle);
    if (name == "Next") s.reader.handle(A::next_paragraph);
    if (name == "Previous") s.reader.handle(A::previous_paragraph);
    if (name == "OpenUri") {
      const char* uri = nullptr;
      // The "&s" format lends a pointer into `parameters` without copying, so `uri` must not be
      // freed.
      g_variant_get(parameters, "(&s)", &uri);
      // Only a local document can be listened to; anything else is refused, not fetched.
      GFile* file = uri && g_str_has_prefix(uri, "file:") ? g_file_new_for_uri(uri) : nullptr;
      char* path = file ? g_file_get_path(file) : nullptr;
      if (file) g_object_unref(file);
      if (!path) {
        g_dbus_method_invocation_return_dbus_error(
            invocation, "org.freedesktop.DBus.Error.InvalidArgs", "Not a local document");
        return;
      }
      const std::string local = path;
      g_free(path);
      // The caller is answered before `listen` runs, so it does not wait for the document to be
      // opened.
      g_dbus_method_invocation_return_value(invocation, nullptr);
      if (s.listen) s.listen(local);
      return;
    }
  }
  // Stop, Seek, SetPosition, Raise and Quit are not offered: their capabilities are false.
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* get_property(GDBusConnection*, const char*, const char*, const char*, const char* name,
                       GError** error, gpointer data) {
  GVariant* v = static_cast<MprisServer::State*>(data)->property(name);
  // GDBus expects an error to be set whenever a getter returns null.
  if (!v) g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
  return v;
}

gboolean set_property(GDBusConnection*, const char*, const char*, const char*, const char*,
                      GVariant*, GError**, gpointer) {
  return TRUE;  // rate and volume stay as they are
}

const GDBusInterfaceVTable kVtable = {method_call, get_property, set_property, {}};

}  // namespace

MprisServer::MprisServer(readaloud::ReadAloud& reader, GDBusConnection* bus,
                         std::function<void(const std::string& path)> listen)
    : state_(std::make_unique<State>(reader)) {
  state_->listen = std::move(listen);
  // Without a bus the object stays inert: no registration, no name and no subscription.
  if (!bus) return;
  State& s = *state_;
  s.bus = G_DBUS_CONNECTION(g_object_ref(bus));
  s.node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  // The objects are registered before the name is requested, so a client that sees the name appear
  // finds them in place.
  for (int i = 0; i < 2; ++i)
    s.registrations[i] = g_dbus_connection_register_object(s.bus, kPath, s.node->interfaces[i],
                                                           &kVtable, &s, nullptr, nullptr);
  // If another process already owns the name, this one does not queue for it.
  s.owner = g_bus_own_name_on_connection(s.bus, "org.mpris.MediaPlayer2.QuarnelStudio",
                                         G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE, nullptr, nullptr,
                                         nullptr, nullptr);
  s.changed = reader.changed.connect([&s] { s.send_changes(); });
}

MprisServer::~MprisServer() {
  State& s = *state_;
  // Disconnects first, so that no change of the reader can send a signal while the rest is taken
  // down. The bus reference goes last because unregistering still needs it.
  s.changed = {};
  if (!s.bus) return;
  if (s.owner) g_bus_unown_name(s.owner);
  for (guint r : s.registrations)
    if (r) g_dbus_connection_unregister_object(s.bus, r);
  if (s.node) g_dbus_node_info_unref(s.node);
  g_object_unref(s.bus);
}

}  // namespace quarnel::app::studio
