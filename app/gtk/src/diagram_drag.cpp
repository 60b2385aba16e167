/*
 * Checks the page's request to drag a diagram and drags the diagram's bytes out of the window as a
 * real file. begin() first makes sure of a surface, a pointer and a held button; only then does it
 * replace the last drag's folder, write the file and start the GDK drag. The folder belongs to the
 * DiagramDrag and outlasts the drag, while the GdkDrag reference is let go by the drag's own end
 * signals.
 */
#include "diagram_drag.hpp"

#include <fcntl.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <system_error>

namespace quarnel::app::gtk {

namespace {

// NaN and infinity are refused along with missing keys and other types. The caller's test for
// sizes of 0 or less would let NaN through, as every comparison with it is false.
std::optional<double> number(const page_bridge::PageValue& v, const char* key) {
  if (!v.is_object() || !v.contains(key) || !v[key].is_number()) return std::nullopt;
  const double d = v[key].get<double>();
  if (!std::isfinite(d)) return std::nullopt;
  return d;
}

// A folder only this user can enter, in the runtime folder (the cache without one).
std::optional<std::filesystem::path> private_folder() {
  const char* runtime = g_get_user_runtime_dir();
  std::filesystem::path base = runtime && *runtime ? runtime : g_get_user_cache_dir();
  std::error_code ec;
  std::filesystem::create_directories(base, ec);
  // mkdtemp replaces the six X characters in place, so pattern holds the real folder name
  // afterwards.
  std::string pattern = (base / "quarnel-drag-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return std::nullopt;  // made 0700
  return std::filesystem::path(pattern);
}

bool write_private(const std::filesystem::path& path, const std::string& bytes) {
  // O_EXCL makes the call fail when the name already exists, even as a symbolic link, so no other
  // file is overwritten.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  std::size_t done = 0;
  // write may take fewer bytes than asked, so the loop goes on from where it stopped. Empty bytes
  // skip the loop and leave an empty file.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) {
      ::close(fd);
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  // A late write error can surface at close, so its result counts as part of the write.
  return ::close(fd) == 0;
}

GdkTexture* icon_of(const std::string& bytes) {
  GBytes* data = g_bytes_new(bytes.data(), bytes.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(data);
  g_bytes_unref(data);
  GdkPixbuf* full = gdk_pixbuf_new_from_stream(stream, nullptr, nullptr);
  g_object_unref(stream);
  if (!full) return nullptr;
  const int w = gdk_pixbuf_get_width(full), h = gdk_pixbuf_get_height(full);
  // Brings the longer side down to 320 and enlarges nothing: 1280 by 640 gives 0.25 and so 320 by
  // 160, while 100 by 50 keeps 1.0. A picture of 2000 by 3 gives 0.16; its height of 0.48 would be
  // cut to 0, and the lower bound of 1 below prevents that.
  const double scale = std::min(1.0, 320.0 / std::max(1, std::max(w, h)));
  GdkPixbuf* scaled =
      gdk_pixbuf_scale_simple(full, std::max(1, static_cast<int>(w * scale)),
                              std::max(1, static_cast<int>(h * scale)), GDK_INTERP_BILINEAR);
  g_object_unref(full);
  if (!scaled) return nullptr;
  GdkTexture* texture = gdk_texture_new_for_pixbuf(scaled);
  g_object_unref(scaled);
  return texture;
}

}  // namespace

std::optional<DiagramDragRequest> diagram_drag_request(const page_bridge::PageValue& body) {
  if (!body.is_object() || !body.contains("svg") || !body["svg"].is_string() ||
      !body.contains("rect"))
    return std::nullopt;
  const auto& rect = body["rect"];
  const auto x = number(rect, "x"), y = number(rect, "y");
  const auto w = number(rect, "width"), h = number(rect, "height");
  if (!x || !y || !w || !h || *w <= 0 || *h <= 0) return std::nullopt;
  DiagramDragRequest r;
  r.svg = body["svg"].get<std::string>();
  if (r.svg.empty()) return std::nullopt;
  r.rect = {*x, *y, *w, *h};
  // Only the exact text svg asks for the SVG itself. A missing format, a value of another type or
  // other text means PNG.
  r.png = !(body.contains("format") && body["format"].is_string() &&
            body["format"].get<std::string>() == "svg");
  return r;
}

const char* diagram_file_name(bool png) { return png ? "Diagram.png" : "Diagram.svg"; }

DiagramDrag::~DiagramDrag() { clear(); }

void DiagramDrag::clear() {
  if (!folder_) return;
  std::error_code ec;
  std::filesystem::remove_all(*folder_, ec);
  folder_.reset();
}

bool DiagramDrag::begin(GtkWidget* view, const char* name, const std::string& bytes) {
  GtkNative* native = view ? gtk_widget_get_native(view) : nullptr;
  GdkSurface* surface = native ? gtk_native_get_surface(native) : nullptr;
  if (!surface) return false;
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(view));
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return false;
  double x = 0, y = 0;
  GdkModifierType mask{};
  gdk_surface_get_device_position(surface, pointer, &x, &y, &mask);
  // A drag begun after the button is up would follow the pointer with nothing to end it.
  if (!(mask & GDK_BUTTON1_MASK)) return false;

  // The last drag's folder is touched only from here on, so a call refused above leaves that file
  // in place.
  clear();
  folder_ = private_folder();
  if (!folder_) return false;
  const std::filesystem::path file = *folder_ / name;
  if (!write_private(file, bytes)) {
    clear();
    return false;
  }
  GFile* gfile = g_file_new_for_path(file.c_str());
  GdkContentProvider* content = gdk_content_provider_new_typed(G_TYPE_FILE, gfile);
  g_object_unref(gfile);
  GdkDrag* drag = gdk_drag_begin(surface, pointer, content, GDK_ACTION_COPY, 0, 0);
  g_object_unref(content);
  if (!drag) return false;
  // The drag icon: the picture itself when it can be read, scaled to at most 320 points a
  // side.
  if (GdkTexture* icon = icon_of(bytes)) {
    gtk_drag_icon_set_from_paintable(drag, GDK_PAINTABLE(icon), 0, 0);
    g_object_unref(icon);
  }
  // This reference lasts until the drag ends, dropped or cancelled, whichever comes.
  static int marker = 0;
  static constexpr auto end = [](GdkDrag* d) {
    // Whichever signal comes first removes both handlers, found by the address of marker, so the
    // other cannot drop the reference a second time.
    g_signal_handlers_disconnect_by_data(d, &marker);
    g_object_unref(d);
  };
  g_signal_connect(drag, "dnd-finished", G_CALLBACK(+[](GdkDrag* d, gpointer) { end(d); }),
                   &marker);
  g_signal_connect(drag, "cancel",
                   G_CALLBACK(+[](GdkDrag* d, GdkDragCancelReason, gpointer) { end(d); }), &marker);
  return true;
}

}  // namespace quarnel::app::gtk
