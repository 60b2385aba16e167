/*
 * Turns a document's markdown into a PDF and prints it through GTK's print dialog, or writes it to
 * a file when an export name is given. `print_document` gathers the diagrams, `print_pdf` runs the
 * export, and `print_exported_pdf` opens the result with Poppler and hands it to `start`, which
 * runs the print operation. The steps are asynchronous, so a shared `Job` carries the callbacks
 * and a weak link to the window between them. Failures of the export, the PDF or the operation
 * meet in `fail`. Settings of an accepted print are kept for the next one.
 */
#include "quarnel/app/document_printer.hpp"

#include <adwaita.h>
#include <gtk/gtk.h>
#include <dlfcn.h>
#include <poppler.h>

#include <filesystem>
#include <type_traits>
#include <utility>

#include "quarnel/app/export_runner.hpp"
#include "quarnel/app/log.hpp"
#include "diagram_renders.hpp"
#include "quarnel/app/alerts.hpp"

namespace quarnel::app::gtk {

namespace {

// The print settings the last print dialog was left with, so the next job starts from the
// same printer and paper; freed at exit.
struct SharedSettings {
  // An owned reference, null until a print is applied; a cancelled or failed print leaves it
  // unchanged.
  GtkPrintSettings* settings = nullptr;
  ~SharedSettings() {
    if (settings) g_object_unref(settings);
  }
};

SharedSettings& shared_settings() {
  static SharedSettings shared;
  return shared;
}

constexpr runtime::log::Category kPrinting{"printing"};

// Poppler is loaded when the first document is printed: linked to the program, it and the
// libraries it brings (its PDF core, NSS, OpenJPEG) were loaded and bound before every
// window's first frame, for a command most sessions never use. Kept for the process.
struct Poppler {
  // `decltype` only reads the type from the header and makes no reference to the symbol, so the
  // program needs no link to Poppler for these pointers.
  decltype(&poppler_document_new_from_bytes) document_new_from_bytes = nullptr;
  decltype(&poppler_document_get_n_pages) document_get_n_pages = nullptr;
  decltype(&poppler_document_get_page) document_get_page = nullptr;
  decltype(&poppler_page_get_size) page_get_size = nullptr;
  decltype(&poppler_page_render_for_printing) page_render_for_printing = nullptr;
};

// The initializer runs once, so a failure is remembered too: later calls return null without
// trying to load again.
const Poppler* poppler() {
  static const Poppler* const loaded = []() -> const Poppler* {
    // RTLD_NOW makes unresolved functions fail here rather than in the middle of a print;
    // RTLD_LOCAL keeps the library's symbols out of later lookups by others.
    void* library = dlopen(QUARNEL_POPPLER_GLIB_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      const char* why = dlerror();
      kPrinting.error("The PDF library did not load: {}", why ? why : QUARNEL_POPPLER_GLIB_SONAME);
      return nullptr;
    }
    static Poppler p;
    auto bind = [library](auto& slot, const char* name) {
      // `decltype(slot)` is a reference type, so the reference is stripped to cast to the function
      // pointer itself.
      slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(dlsym(library, name));
      return slot != nullptr;
    };
    // All five or nothing: the first missing name ends the chain, and callers never see a partly
    // filled table.
    if (!bind(p.document_new_from_bytes, "poppler_document_new_from_bytes") ||
        !bind(p.document_get_n_pages, "poppler_document_get_n_pages") ||
        !bind(p.document_get_page, "poppler_document_get_page") ||
        !bind(p.page_get_size, "poppler_page_get_size") ||
        !bind(p.page_render_for_printing, "poppler_page_render_for_printing")) {
      kPrinting.error("The PDF library lacks a function printing needs");
      return nullptr;
    }
    return &p;
  }();
  return loaded;
}

// What one print operation draws, kept on the operation until it is freed.
struct Job {
  // Set before `start` is called; the page handlers use it without a null check.
  std::unique_ptr<PrintablePdf> pdf;
  std::function<void(const std::string&)> on_failure;
  // Called from the destructor, so it runs once whether the job printed, failed or was cancelled,
  // when the last holder lets go.
  std::function<void()> finished;
  // Does not keep the window alive. Reading it gives null or a new strong reference that the
  // reader must drop.
  GWeakRef window;
  Job() { g_weak_ref_init(&window, nullptr); }
  ~Job() {
    g_weak_ref_clear(&window);
    if (finished) finished();
  }
  // A copy would duplicate the registered weak reference and call `finished` twice.
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;
};

void alert(GtkWindow* parent, const std::string& message) {
  alerts::inform(kCantPrintTitle, message, parent);
}

// The log line leaves out the message; the alert and `on_failure` carry it. `parent` may be null
// when the window is gone.
void fail(Job& job, GtkWindow* parent, const std::string& message) {
  runtime::log::preview.error("the document could not be printed");
  alert(parent, message);
  if (job.on_failure) job.on_failure(message);
}

void on_request_page_setup(GtkPrintOperation*, GtkPrintContext*, gint page, GtkPageSetup* setup,
                           gpointer data) {
  const auto* job = static_cast<Job*>(data);
  // Decided page by page, so a PDF can mix both: a page of 842 by 595 points is landscape, one of
  // 595 by 842 portrait. A square page counts as portrait.
  gtk_page_setup_set_orientation(setup, job->pdf->landscape(page) ? GTK_PAGE_ORIENTATION_LANDSCAPE
                                                                  : GTK_PAGE_ORIENTATION_PORTRAIT);
}

void on_draw_page(GtkPrintOperation*, GtkPrintContext* context, gint page, gpointer data) {
  const auto* job = static_cast<Job*>(data);
  job->pdf->draw(gtk_print_context_get_cairo_context(context), page);
}

// Can run inside `gtk_print_operation_run` or long after `start` has returned. The marks it leaves
// on the operation tell `start` what has already been handled.
void on_done(GtkPrintOperation* operation, GtkPrintOperationResult result, gpointer data) {
  auto* job = static_cast<Job*>(data);
  g_object_set_data(G_OBJECT(operation), "qnv-print-done", GINT_TO_POINTER(1));
  if (result == GTK_PRINT_OPERATION_RESULT_APPLY) {
    auto& shared = shared_settings();
    // Releasing the old settings first is fine even if the operation uses the same object, because
    // the operation holds its own reference.
    if (shared.settings) g_object_unref(shared.settings);
    shared.settings =
        GTK_PRINT_SETTINGS(g_object_ref(gtk_print_operation_get_print_settings(operation)));
  } else if (result == GTK_PRINT_OPERATION_RESULT_ERROR) {
    GError* error = nullptr;
    gtk_print_operation_get_error(operation, &error);
    auto* parent = static_cast<GtkWindow*>(g_weak_ref_get(&job->window));
    // Keeps `start` from reporting the same error a second time if the run also returns it.
    g_object_set_data(G_OBJECT(operation), "qnv-print-failed", GINT_TO_POINTER(1));
    fail(*job, parent, error ? error->message : "The document could not be printed.");
    if (parent) g_object_unref(parent);
    if (error) g_error_free(error);
  }
  // Drops the reference set aside for "done". It may be the last, which frees the job, so nothing
  // may touch `job` after this.
  g_object_unref(operation);
}

void start(const std::shared_ptr<Job>& job, const std::string& name, GtkWindow* parent,
           const std::optional<std::string>& export_file) {
  GtkPrintOperation* operation = gtk_print_operation_new();
  if (!operation) {
    fail(*job, parent, "The print dialog could not be opened.");
    return;
  }
  if (auto& shared = shared_settings(); shared.settings)
    gtk_print_operation_set_print_settings(operation, shared.settings);
  gtk_print_operation_set_job_name(operation, name.c_str());
  gtk_print_operation_set_n_pages(operation, job->pdf->pages());
  // The PDF's pages are the printed pages: drawn from the paper's corner, in points,
  // neither scaled nor fitted to margins.
  gtk_print_operation_set_use_full_page(operation, TRUE);
  gtk_print_operation_set_unit(operation, GTK_UNIT_POINTS);
  gtk_print_operation_set_embed_page_setup(operation, TRUE);
  // The run may return while printing goes on, which is why the job is tied to the operation and
  // not to this call.
  gtk_print_operation_set_allow_async(operation, TRUE);
  if (export_file) gtk_print_operation_set_export_filename(operation, export_file->c_str());
  Job* raw = job.get();
  // The operation owns a share of the job and deletes it when finalized, so the raw pointer given
  // to the handlers stays valid as long as they can be called.
  g_object_set_data_full(
      G_OBJECT(operation), "qnv-print-job", new std::shared_ptr<Job>(job),
      +[](gpointer data) { delete static_cast<std::shared_ptr<Job>*>(data); });
  g_signal_connect(operation, "request-page-setup", G_CALLBACK(on_request_page_setup), raw);
  g_signal_connect(operation, "draw-page", G_CALLBACK(on_draw_page), raw);
  GError* error = nullptr;
  // "done" takes the operation's reference; taken once more for the run, so an operation
  // that ends at once is still ours to read below.
  g_object_ref(operation);
  g_signal_connect(operation, "done", G_CALLBACK(on_done), raw);
  const GtkPrintOperationResult result = gtk_print_operation_run(
      operation,
      export_file ? GTK_PRINT_OPERATION_ACTION_EXPORT : GTK_PRINT_OPERATION_ACTION_PRINT_DIALOG,
      parent, &error);
  // Readable even after `on_done` has dropped its reference, thanks to the extra one taken above.
  const bool done = g_object_get_data(G_OBJECT(operation), "qnv-print-done") != nullptr;
  // Covers errors that the run returns without `on_done` having reported them.
  if (result == GTK_PRINT_OPERATION_RESULT_ERROR &&
      !g_object_get_data(G_OBJECT(operation), "qnv-print-failed"))
    fail(*job, parent, error ? error->message : "The print dialog could not be opened.");
  if (error) g_error_free(error);
  // A run that ended at once without "done" never sends it: its reference is ours to drop.
  if (result != GTK_PRINT_OPERATION_RESULT_IN_PROGRESS && !done) g_object_unref(operation);
  // Two references were held. If "done" came during the run, it dropped one and this drops the
  // other; if printing is still in progress, one stays for "done"; if the run ended without it,
  // the line above dropped that one.
  g_object_unref(operation);
}

}  // namespace

// Null for empty bytes, a library that did not load, data Poppler rejects or a document without
// pages, so an existing object has at least one page.
std::unique_ptr<PrintablePdf> PrintablePdf::open(const std::string& bytes) {
  if (bytes.empty()) return nullptr;
  const Poppler* lib = poppler();
  if (!lib) return nullptr;
  // The bytes are copied, so the caller's string need not outlive the document.
  GBytes* data = g_bytes_new(bytes.data(), bytes.size());
  GError* error = nullptr;
  PopplerDocument* document = lib->document_new_from_bytes(data, nullptr, &error);
  g_bytes_unref(data);
  // Only the returned document decides the outcome; the error's text is discarded.
  if (error) g_error_free(error);
  if (!document) return nullptr;
  if (lib->document_get_n_pages(document) < 1) {
    g_object_unref(document);
    return nullptr;
  }
  return std::unique_ptr<PrintablePdf>(new PrintablePdf(document));
}

PrintablePdf::~PrintablePdf() { g_object_unref(document_); }

// A document exists only once the library loaded.
int PrintablePdf::pages() const { return poppler()->document_get_n_pages(document_); }

// In points. An index out of range or a page that cannot be read gives {0, 0}, which `landscape`
// then takes as portrait.
std::pair<double, double> PrintablePdf::page_size(int index) const {
  if (index < 0 || index >= pages()) return {0, 0};
  PopplerPage* page = poppler()->document_get_page(document_, index);
  if (!page) return {0, 0};
  double width = 0, height = 0;
  poppler()->page_get_size(page, &width, &height);
  g_object_unref(page);
  return {width, height};
}

bool PrintablePdf::landscape(int index) const {
  const auto [width, height] = page_size(index);
  return width > height;
}

// Draws at the context's current origin and scale, without fitting. False means nothing was drawn.
bool PrintablePdf::draw(cairo_t* cr, int index) const {
  if (index < 0 || index >= pages()) return false;
  PopplerPage* page = poppler()->document_get_page(document_, index);
  if (!page) return false;
  poppler()->page_render_for_printing(page, cr);
  g_object_unref(page);
  return true;
}

std::string print_job_name(const std::string& document) {
  // Only the last extension goes: /home/me/plan.v2.md becomes "plan.v2".
  return std::filesystem::path(document).stem().string();
}

// Makes a job of its own. If the PDF cannot be opened, no operation takes a share, so the job ends
// with this function and `finished` runs then.
void print_exported_pdf(const std::string& pdf, const std::string& name, GtkWindow* window,
                        std::function<void(const std::string&)> on_failure,
                        std::optional<std::string> export_file, std::function<void()> finished) {
  auto job = std::make_shared<Job>();
  job->on_failure = std::move(on_failure);
  job->finished = std::move(finished);
  g_weak_ref_set(&job->window, window);
  if (!(job->pdf = PrintablePdf::open(pdf)))
    fail(*job, window, "The exported PDF could not be read.");
  else
    start(job, name, window, export_file);
}

namespace {
// Declared ahead because `print_document` uses it in its callback before the definition.
void print_pdf(PrintServices services, exports::PdfExport request, std::shared_ptr<Job> job,
               bool had_window, std::string name, std::optional<std::string> export_file);
}  // namespace

void print_document(PrintServices services, std::string document, std::string markdown,
                    GtkWindow* window, std::function<void(const std::string&)> on_failure,
                    std::optional<std::string> export_file, exports::SavedChoices choices) {
  auto job = std::make_shared<Job>();
  job->on_failure = std::move(on_failure);
  g_weak_ref_set(&job->window, window);
  // Remembered so that a null weak reference later can be told apart: a window that has closed, or
  // none given in the first place.
  const bool had_window = window != nullptr;
  // Taken before `document` is moved into the request.
  std::string name = print_job_name(document);
  exports::PdfExport request;
  request.document = std::move(document);
  request.markdown = std::move(markdown);
  request.preset = std::move(choices.preset);
  request.overrides = std::move(choices.overrides);
  // Copies, because `request` is moved into the callback in the same call that passes these, and
  // the order in which arguments are evaluated is not fixed.
  const std::string text = request.markdown;
  const std::optional<std::string> path = request.document;
  with_diagrams(
      services, text, path,
      [services, job, had_window, name = std::move(name), export_file = std::move(export_file),
       request = std::move(request)](std::vector<core_api::RenderedDiagram> diagrams) mutable {
        request.diagrams = std::move(diagrams);
        print_pdf(services, std::move(request), job, had_window, std::move(name),
                  std::move(export_file));
      });
}

namespace {

void print_pdf(PrintServices services, exports::PdfExport request, std::shared_ptr<Job> job,
               bool had_window, std::string name, std::optional<std::string> export_file) {
  exports::run_pdf(services, std::move(request),
                   [job, had_window, name = std::move(name),
                    export_file = std::move(export_file)](core_api::CoreResult<std::string> pdf) {
                     // A strong reference keeps the window alive through the alert or the start of
                     // the print; it is released at the end.
                     auto* parent = static_cast<GtkWindow*>(g_weak_ref_get(&job->window));
                     // The window the command came from is gone, and with it the wish to print.
                     if (had_window && !parent) return;
                     if (!pdf)
                       fail(*job, parent, pdf.error().message);
                     else
                       print_exported_pdf(*pdf, name, parent, job->on_failure, export_file);
                     if (parent) g_object_unref(parent);
                   });
}

}  // namespace

}  // namespace quarnel::app::gtk
