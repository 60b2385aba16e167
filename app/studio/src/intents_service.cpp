#include "intents_service.hpp"

#include <gio/gio.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <utility>

namespace quarnel::app::studio {
namespace {

constexpr const char* kIntrospection = R"(<node>
  <interface name="studio.quarnel.Studio.Intents1">
    <method name="Perform">
      <arg type="s" name="name" direction="in"/>
      <arg type="s" name="argument" direction="in"/>
      <arg type="s" name="reply" direction="out"/>
    </method>
  </interface>
</node>)";

constexpr const char* kNotAvailable = "studio.quarnel.Studio.Intents1.NotAvailable";
constexpr const char* kInvalid = "studio.quarnel.Studio.Intents1.InvalidArguments";

void call(GDBusConnection*, const char*, const char*, const char*, const char* method,
          GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
  auto* self = static_cast<IntentsService*>(data);
  if (std::string_view(method) != "Perform") {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                          "No such method");
    return;
  }
  const char* name = nullptr;
  const char* argument = nullptr;
  g_variant_get(parameters, "(&s&s)", &name, &argument);
  // Any process of the user's session may call: the invocation is checked here as well.
  const std::string_view given = argument ? argument : "";
  auto checked = intents::check_invocation(
      name ? name : "", given.empty() ? std::nullopt : std::optional(given), false);
  if (!checked) {
    g_dbus_method_invocation_return_dbus_error(invocation, kInvalid, checked.error().c_str());
    return;
  }
  // The invocation is answered exactly once: by the reply, or by the refusal below. Each
  // answer hands the invocation's reference over to GDBus.
  auto pending = std::make_shared<GDBusMethodInvocation*>(invocation);
  intents::ReplyOnce reply([pending](std::string text) {
    if (auto* open = std::exchange(*pending, nullptr))
      g_dbus_method_invocation_return_value(open, g_variant_new("(s)", text.c_str()));
  });
  auto refuse = [pending](const std::string& why) {
    if (auto* open = std::exchange(*pending, nullptr))
      g_dbus_method_invocation_return_dbus_error(open, kNotAvailable, why.c_str());
  };
  // Nothing may leave through the bus's C callback.
  try {
    auto ran = self->perform ? self->perform(*checked, reply)
                             : std::expected<void, std::string>(std::unexpected(""));
    if (!ran) refuse(ran.error());
  } catch (const std::exception&) {
    refuse("The action could not be run.");
  }
}

}  // namespace

namespace {
const GDBusInterfaceVTable kIntentsVTable{call, nullptr, nullptr, {}};
}  // namespace

IntentsService::IntentsService(GDBusConnection* bus, Perform run)
    : perform(std::move(run)),
      object_(bus, kIntentsPath, kIntrospection, kIntentsInterface, &kIntentsVTable, this) {}

int run_action(const intents::Invocation& invocation) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    std::fprintf(stderr, "quarnel-studio: no session bus to reach the app: %s\n",
                 error ? error->message : "unknown error");
    g_clear_error(&error);
    return 1;
  }
  const std::string name(invocation.action->name);
  // The app runs elsewhere: a path is read from where the command was given.
  std::string argument = invocation.argument;
  if (invocation.action->argument == "PATH" && !g_path_is_absolute(argument.c_str())) {
    gchar* absolute = g_canonicalize_filename(argument.c_str(), nullptr);
    argument = absolute;
    g_free(absolute);
  }
  GVariant* result = g_dbus_connection_call_sync(
      bus, "studio.quarnel.Studio", kIntentsPath, kIntentsInterface, "Perform",
      g_variant_new("(ss)", name.c_str(), argument.c_str()), G_VARIANT_TYPE("(s)"),
      G_DBUS_CALL_FLAGS_NONE, 120'000, nullptr, &error);
  g_object_unref(bus);
  if (!result) {
    gchar* remote = error ? g_dbus_error_get_remote_error(error) : nullptr;
    if (error) g_dbus_error_strip_remote_error(error);
    const bool invalid = remote && std::string_view(remote) == kInvalid;
    std::fprintf(stderr, "quarnel-studio: %s\n", error ? error->message : "no reply");
    if (invalid) std::fputs(intents::action_usage().c_str(), stderr);
    g_free(remote);
    g_clear_error(&error);
    return invalid ? 2 : 1;
  }
  const char* reply = nullptr;
  g_variant_get(result, "(&s)", &reply);
  if (reply && *reply) std::printf("%s\n", reply);
  g_variant_unref(result);
  return 0;
}

}  // namespace quarnel::app::studio
