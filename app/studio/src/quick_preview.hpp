#pragma once
// quarnel-preview: a small read-only window with a document's standalone page, opened from
// the file manager and closed with Space, Escape or Ctrl+W.

#include <string>

typedef struct _GtkApplication GtkApplication;

namespace quarnel::app::studio {

inline constexpr const char* kPreviewAppId = "studio.quarnel.Preview";

// The window of one document; a file that cannot be read shows why instead of a page.
void open_quick_preview(GtkApplication* app, const std::string& path);

// The desktop's file chooser (its portal where there is one) for Markdown and AsciiDoc
// documents; each chosen file gets its window.
void choose_and_preview(GtkApplication* app);

// The application: one window per file given, the chooser when none is. With
// --perf-exit-after-first-paint it prints when the first window is mapped and its page has
// loaded, and quits then (for the launch benchmark).
int run_quick_preview(int argc, char** argv);

}  // namespace quarnel::app::studio
