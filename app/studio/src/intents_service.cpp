#include "intents_service.hpp"

#include <gio/gio.h>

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

}  // namespace quarnel::app::studio
