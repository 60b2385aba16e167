// Saving what the preview shows as a PNG: the visible page or the current section, made by
// the web view's page image export, then the save dialog, an atomic write, and what the
// reader is told when it goes wrong.

#include "page_image_flow.hpp"

#include "quarnel/app/alerts.hpp"

#include <adwaita.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "quarnel/app/export_runner.hpp"
#include "quarnel/app/preview_controller.hpp"
#include "quarnel/app/preview_pane.hpp"
#include "quarnel/app/preview_web_view.hpp"

namespace quarnel::app::gtk {

namespace {

constexpr const char* kCouldNotSave = "The image couldn't be saved.";
constexpr const char* kCouldNotMake = "The image couldn't be made.";

bool starts_with_root(const std::string& path, const char* root) {
  if (!root || !*root) return false;
  return std::string_view(path).starts_with(root);
}

}  // namespace

// A folder the reader keeps documents in, as opposed to a copy of a remote repository or
// the app's cache, data or temporary files, where the dialog should not start.
bool is_user_folder(const std::string& folder, bool in_remote_copy) {
  if (in_remote_copy) return false;
  // Compared as text: a folder whose name merely begins like the cache's is left out too.
  return !starts_with_root(folder, g_get_tmp_dir()) &&
         !starts_with_root(folder, g_get_user_cache_dir()) &&
         !starts_with_root(folder, g_get_user_data_dir());
}

void PreviewPane::export_image(bool section) {
  if (*image_dialog_open_) return;
  webkit::PageImageScope scope;
  if (section) {
    scope.section = controller_->current_section.peek();
    if (!scope.section) return;
  }
  std::optional<std::string> folder;
  const auto& path = controller_->document_path();
  if (path) folder = std::filesystem::path(*path).parent_path().string();
  const bool in_copy = path && controller_->is_in_remote_mirror(files::Url::file(*path));
  webkit::PageImageExport::Request request;
  request.scope = std::move(scope);
  request.view = web_->web_view();
  request.page = &web_->page();
  request.document_path = path;
  request.outline = controller_->outline();
  // While a picture is made the zoom stays and the menu's image items are off.
  image_export_.exporting_changed = [controller = std::weak_ptr(controller_)](bool exporting) {
    if (auto c = controller.lock()) c->is_exporting_image.set(exporting);
  };
  std::weak_ptr<bool> alive = alive_;
  image_export_.make_image(std::move(request), [this, alive, folder,
                                                in_copy](webkit::PageImageOutcome outcome) {
    if (alive.expired()) return;
    GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(web_->web_view()));
    GtkWindow* window = root && GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr;
    using K = webkit::PageImageOutcome::Kind;
    switch (outcome.kind) {
      case K::handled:
        return;
      case K::failed:
        controller_->image_failed(outcome.message);
        return;
      case K::refused:
        alerts::show(kCouldNotMake, outcome.message, window, {});
        return;
      case K::image:
        break;
    }
    if (!window) return;  // the picture is dropped with its window
    // The notice of a section cut at the height cap goes where the dialog shows text.
    const std::string title = outcome.notice ? *outcome.notice : std::string("Save Image");
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
        title.c_str(), window, GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel");
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    GtkFileFilter* png = gtk_file_filter_new();
    gtk_file_filter_set_name(png, "PNG image");
    gtk_file_filter_add_mime_type(png, "image/png");
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), png);
    g_object_unref(png);
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), outcome.name.c_str());
    if (folder && is_user_folder(*folder, in_copy)) {
      GFile* start = g_file_new_for_path(folder->c_str());
      gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), start, nullptr);
      g_object_unref(start);
    }
    struct Answer {
      std::string png;
      GWeakRef window;
      std::shared_ptr<bool> dialog_open;
    };
    *image_dialog_open_ = true;
    auto* answer = new Answer{std::move(outcome.png), {}, image_dialog_open_};
    g_weak_ref_init(&answer->window, window);
    g_signal_connect_data(
        chooser, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, int response, gpointer data) {
          auto* a = static_cast<Answer*>(data);
          *a->dialog_open = false;
          std::string chosen;
          if (response == GTK_RESPONSE_ACCEPT)
            if (GFile* file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog))) {
              if (char* p = g_file_get_path(file)) {
                chosen = p;
                g_free(p);
              }
              g_object_unref(file);
            }
          if (!chosen.empty())
            if (auto written = exports::write_export(chosen, a->png); !written) {
              auto* parent = static_cast<GtkWindow*>(g_weak_ref_get(&a->window));
              alerts::show(kCouldNotSave, written.error(), parent, {});
              if (parent) g_object_unref(parent);
            }
          g_object_unref(dialog);
        }),
        answer,
        +[](gpointer data, GClosure*) {
          auto* a = static_cast<Answer*>(data);
          g_weak_ref_clear(&a->window);
          delete a;
        },
        GConnectFlags(0));
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
  });
}

}  // namespace quarnel::app::gtk
