#pragma once
// The window actions "win.export" (the export sheet) and "win.print" (the typeset PDF
// through the print dialog), on a frame whose current document column `current` answers
// (none: the action does nothing). The menu bar's File items and the keys name them.

#include <functional>

typedef struct _GtkWindow GtkWindow;

namespace quarnel::app::gtk {

class DocumentDetail;

void install_export_actions(GtkWindow* window, std::function<DocumentDetail*()> current);

}  // namespace quarnel::app::gtk
