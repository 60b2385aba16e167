#pragma once
// Printing a document prints its typeset PDF, not a picture of the web page: the core
// exports the PDF off the main thread, and GTK's print operation draws each of its pages
// through poppler at 1:1, a landscape page on paper turned to match.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "quarnel/app/export_runner.hpp"

typedef struct _cairo cairo_t;
typedef struct _GtkWindow GtkWindow;
typedef struct _PopplerDocument PopplerDocument;

namespace quarnel::app::gtk {

// The alert's title when the document cannot be printed.
inline constexpr const char* kCantPrintTitle = "Can't print this document";

// A PDF opened for printing.
class PrintablePdf {
 public:
  // None when the bytes are no PDF poppler can open.
  static std::unique_ptr<PrintablePdf> open(const std::string& bytes);
  ~PrintablePdf();
  PrintablePdf(const PrintablePdf&) = delete;
  PrintablePdf& operator=(const PrintablePdf&) = delete;

  int pages() const;
  // The page's width and height in points; {0, 0} for a page out of range.
  std::pair<double, double> page_size(int index) const;
  // Wider than tall: printed on paper turned to landscape.
  bool landscape(int index) const;
  // Draws the page into `cr` at 1:1 (one unit a point, the origin its top left corner);
  // false for a page out of range.
  bool draw(cairo_t* cr, int index) const;

 private:
  explicit PrintablePdf(PopplerDocument* document) : document_(document) {}
  PopplerDocument* document_;
};

// The print job's title: the document's file name without its extension.
std::string print_job_name(const std::string& document);

// What the PDF export runs on; `main` is the GLib main loop's.
using PrintServices = exports::ExportServices;

// Exports `document` (with the text `markdown`) to PDF and runs the print dialog on it,
// transient for `window` when one is given. When the export fails, the PDF cannot be read
// or no print operation can be made, the alert "Can't print this document" says why and
// `on_failure` gets the same text. A window closed before the PDF is ready prints nothing.
// With `export_file` the pages go to that PDF file without a dialog. `choices` are the
// reader's saved export preset and overrides.
void print_document(PrintServices services, std::string document, std::string markdown,
                    GtkWindow* window, std::function<void(const std::string&)> on_failure,
                    std::optional<std::string> export_file = std::nullopt,
                    exports::SavedChoices choices = {});

// Prints a PDF the core has made, as `print_document` does once its export is back.
// `finished`, when given, runs once the print operation is over, however it ended.
void print_exported_pdf(const std::string& pdf, const std::string& name, GtkWindow* window,
                        std::function<void(const std::string&)> on_failure,
                        std::optional<std::string> export_file = std::nullopt,
                        std::function<void()> finished = {});

}  // namespace quarnel::app::gtk
