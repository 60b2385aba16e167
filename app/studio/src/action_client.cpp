/*
 * Carries one shortcut action to the app in a blocking D-Bus call and turns the outcome into an
 * exit status: 0 for a reply, 2 for arguments the app rejects as invalid, 1 for other failures.
 */
#include "action_client.hpp"

#include <gio/gio.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace quarnel::app::studio {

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
  // Run in /tmp, "a.md" is sent as "/tmp/a.md"; arguments of other kinds go out as typed.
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
    // The remote error's name is read first, since stripping removes the message prefix it may be
    // parsed from.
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
  // The text is borrowed from the result, so it is printed before the unref.
  g_variant_get(result, "(&s)", &reply);
  if (reply && *reply) std::printf("%s\n", reply);
  g_variant_unref(result);
  return 0;
}

}  // namespace quarnel::app::studio
