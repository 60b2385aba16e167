#pragma once
// A diagram the page drew, dragged out of the preview as a file. GTK offers no file that is
// made only when the drop asks for it, so the file is written before the drag begins, into
// a private folder of the window's that lives until the next drag or the window closes.

#include <filesystem>
#include <optional>
#include <string>

#include "quarnel/app/page_geometry.hpp"
#include "quarnel/app/page_value.hpp"

typedef struct _GtkWidget GtkWidget;

namespace quarnel::app::gtk {

// What the page asks to drag: the diagram's SVG text, its rectangle on the page (CSS
// pixels) and whether the file is a PNG picture of it rather than the SVG itself.
struct DiagramDragRequest {
  std::string svg;
  page_bridge::PageRect rect;
  bool png = false;
};

// None when the body lacks the SVG text or holds an empty or unusable rectangle.
std::optional<DiagramDragRequest> diagram_drag_request(const page_bridge::PageValue& body);

// "Diagram.png" or "Diagram.svg".
const char* diagram_file_name(bool png);

class DiagramDrag {
 public:
  DiagramDrag() = default;
  ~DiagramDrag();
  DiagramDrag(const DiagramDrag&) = delete;
  DiagramDrag& operator=(const DiagramDrag&) = delete;

  // Writes `bytes` as the file `name` in a new private folder (the last drag's goes) and
  // drags it from `view`'s window while its first button is held. False when no drag
  // began: no window, no pointer, the button already let go, or the file not written.
  bool begin(GtkWidget* view, const char* name, const std::string& bytes);

 private:
  void clear();
  std::optional<std::filesystem::path> folder_;
};

}  // namespace quarnel::app::gtk
