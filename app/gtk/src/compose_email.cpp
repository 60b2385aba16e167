/*
 * Opens a new mail message through the desktop portal, with the caller's fallback as the second
 * way. The portal answers later, so what the answer needs travels in a heap request that the
 * completion callback takes back and frees. The fallback runs at most once per call: at once when
 * there is no portal object, or from the callback after a failure that was not a cancellation.
 */
#include "quarnel/app/compose_email.hpp"

#include <libportal-gtk4/portal-gtk4.h>
#include <libportal/portal.h>

#include <memory>
#include <vector>

namespace quarnel::app::gtk {

namespace {

struct EmailRequest {
  GtkWindow* parent = nullptr;  // weak
  std::function<void(GtkWindow*)> fallback;
};

}  // namespace

void compose_email(GtkWindow* parent, const std::string& address, const std::string& subject,
                   const std::string& body, std::function<void(GtkWindow*)> fallback,
                   const std::vector<std::string>& attachments) {
  static XdpPortal* portal = xdp_portal_new();
  if (!portal) {
    if (fallback) fallback(parent);
    return;
  }
  XdpParent* xdp_parent = parent ? xdp_parent_new_gtk(parent) : nullptr;
  auto* request = new EmailRequest{parent, std::move(fallback)};
  // The window can close before the portal answers. The weak pointer then turns request->parent
  // into null, so the fallback gets null and not a freed window.
  if (parent)
    g_object_add_weak_pointer(G_OBJECT(parent), reinterpret_cast<gpointer*>(&request->parent));
  const char* addresses[] = {address.c_str(), nullptr};
  std::vector<const char*> attached;
  for (const std::string& file : attachments) attached.push_back(file.c_str());
  attached.push_back(nullptr);
  xdp_portal_compose_email(
      portal, xdp_parent, address.empty() ? nullptr : addresses, nullptr, nullptr,
      subject.empty() ? nullptr : subject.c_str(), body.c_str(),
      attachments.empty() ? nullptr : attached.data(), XDP_EMAIL_FLAG_NONE, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        // Takes ownership back from the raw pointer, so the request is freed however the callback
        // ends.
        std::unique_ptr<EmailRequest> r(static_cast<EmailRequest*>(data));
        GError* error = nullptr;
        const bool ok = xdp_portal_compose_email_finish(XDP_PORTAL(source), result, &error);
        const bool cancelled = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
        if (error) g_error_free(error);
        // Has to happen while the request still exists: a window that closed later would otherwise
        // write null into freed memory.
        if (r->parent)
          g_object_remove_weak_pointer(G_OBJECT(r->parent),
                                       reinterpret_cast<gpointer*>(&r->parent));
        // No portal answered: the desktop's mail link is the other way to start a message.
        if (!ok && !cancelled && r->fallback) r->fallback(r->parent);
      },
      request);
  if (xdp_parent) xdp_parent_free(xdp_parent);
}

}  // namespace quarnel::app::gtk
