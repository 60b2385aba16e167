#include "support_mail.hpp"

#include <libportal-gtk4/portal-gtk4.h>
#include <libportal/portal.h>

#include <memory>

#include "platform_gtk.hpp"
#include "quarnel/app/support.hpp"

namespace quarnel::app::studio {

namespace {

struct MailRequest {
  GtkWindow* parent = nullptr;  // weak
  std::string mailto;
};

void open_mailto(GtkWindow* parent, const std::string& mailto) {
  open_external_uri(parent, mailto);
}

}  // namespace

void compose_mail(GtkWindow* parent, const std::string& address, const std::string& subject,
                  const std::string& body) {
  const std::string link = support::mailto(address, subject, body);
  static XdpPortal* portal = xdp_portal_new();
  if (!portal) {
    open_mailto(parent, link);
    return;
  }
  XdpParent* xdp_parent = parent ? xdp_parent_new_gtk(parent) : nullptr;
  auto* request = new MailRequest{parent, link};
  if (parent)
    g_object_add_weak_pointer(G_OBJECT(parent), reinterpret_cast<gpointer*>(&request->parent));
  const char* addresses[] = {address.c_str(), nullptr};
  xdp_portal_compose_email(
      portal, xdp_parent, address.empty() ? nullptr : addresses, nullptr, nullptr, subject.c_str(),
      body.c_str(), nullptr, XDP_EMAIL_FLAG_NONE, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<MailRequest> r(static_cast<MailRequest*>(data));
        GError* error = nullptr;
        const bool ok = xdp_portal_compose_email_finish(XDP_PORTAL(source), result, &error);
        const bool cancelled = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
        if (error) g_error_free(error);
        if (r->parent)
          g_object_remove_weak_pointer(G_OBJECT(r->parent),
                                       reinterpret_cast<gpointer*>(&r->parent));
        if (!ok && !cancelled) open_mailto(r->parent, r->mailto);
      },
      request);
  if (xdp_parent) xdp_parent_free(xdp_parent);
}

}  // namespace quarnel::app::studio
