#include "quarnel/app/sent_copies_window.hpp"

#include <adwaita.h>
#include <gtk/gtk.h>

#include <expected>
#include <filesystem>
#include <string_view>
#include <utility>

#include "quarnel/app/background_pool.hpp"
#include "quarnel/app/executor.hpp"
#include "quarnel/app/send_to_devices.hpp"
#include "quarnel/app/sent_sync.hpp"

namespace quarnel::app::gtk {

namespace fs = std::filesystem;

namespace {

GtkWidget* label(const std::string& text, const char* css = nullptr) {
  GtkWidget* l = gtk_label_new(text.c_str());
  gtk_label_set_xalign(GTK_LABEL(l), 0);
  gtk_label_set_ellipsize(GTK_LABEL(l), PANGO_ELLIPSIZE_MIDDLE);
  if (css) gtk_widget_add_css_class(l, css);
  return l;
}

GtkWidget* status_page(const char* title, const std::string& description, const char* icon) {
  GtkWidget* page = adw_status_page_new();
  adw_status_page_set_title(ADW_STATUS_PAGE(page), title);
  adw_status_page_set_description(ADW_STATUS_PAGE(page), description.c_str());
  adw_status_page_set_icon_name(ADW_STATUS_PAGE(page), icon);
  gtk_widget_set_vexpand(page, TRUE);
  return page;
}

std::string with_tilde(const std::string& path) {
  const char* home = g_get_home_dir();
  const std::string h = home ? home : "";
  if (!h.empty() && path.starts_with(h + "/")) return "~" + path.substr(h.size());
  return path;
}

GtkWidget* button(const char* text, std::function<void()> f) {
  GtkWidget* b = gtk_button_new_with_label(text);
  gtk_widget_set_valign(b, GTK_ALIGN_CENTER);
  auto* held = new std::function<void()>(std::move(f));
  g_signal_connect_data(
      b, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
        (*static_cast<std::function<void()>*>(data))();
      }),
      held, +[](gpointer data, GClosure*) { delete static_cast<std::function<void()>*>(data); },
      GConnectFlags(0));
  return b;
}

}  // namespace

SentCopiesWindow::SentCopiesWindow(Services services) : s_(std::move(services)) {
  window_ = GTK_WINDOW(adw_window_new());
  gtk_window_set_title(window_, "Sent Copies");
  gtk_window_set_default_size(window_, 640, 420);
  gtk_window_set_application(window_, s_.app);
  gtk_window_set_hide_on_close(window_, TRUE);

  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  GtkWidget* header = adw_header_bar_new();
  GtkWidget* choose = button("Choose Sync Folder\u2026", [this] { choose_folder(); });
  adw_header_bar_pack_start(ADW_HEADER_BAR(header), choose);
  gtk_box_append(GTK_BOX(box), header);
  content_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_widget_set_size_request(content_, 520, 320);
  gtk_widget_set_vexpand(content_, TRUE);
  gtk_box_append(GTK_BOX(box), content_);
  adw_window_set_content(ADW_WINDOW(window_), box);

  auto again = [this] { rebuild(); };
  followers_.push_back(s_.sync.state().subscribe(again));
  followers_.push_back(s_.sync.copies().subscribe(again));
  followers_.push_back(s_.sync.stopped().subscribe(again));
  followers_.push_back(s_.sync.last_errors().subscribe(again));
  rebuild();
}

SentCopiesWindow::~SentCopiesWindow() {
  *alive_ = false;
  followers_.clear();
  received_timer_ = {};
  gtk_window_destroy(window_);
}

void SentCopiesWindow::present() {
  gtk_window_present(window_);
  list_received();
}

void SentCopiesWindow::list_received() {
  // Listed again every 5 s while the window shows; nothing while no sync folder is usable.
  received_timer_ = s_.main.schedule_after(std::chrono::seconds(5), [this] { list_received(); });
  if (!gtk_widget_get_visible(GTK_WIDGET(window_))) {
    received_timer_ = {};
    return;
  }
  const auto& state = s_.sync.state().peek();
  if (!state || !state->available() || !s_.received_documents) return;
  std::weak_ptr<bool> alive = alive_;
  runtime::run_in_background(s_.pool, runtime::Priority::user_initiated, s_.main,
                             s_.received_documents, [this, alive](std::vector<std::string> found) {
                               auto live = alive.lock();
                               if (!live || !*live || found == received_) return;
                               received_ = std::move(found);
                               rebuild();
                             });
}

void SentCopiesWindow::choose_folder() {
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
      "Choose Sync Folder", window_, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "Choose", "Cancel");
  auto* self = new std::weak_ptr<bool>(alive_);
  g_object_set_data_full(
      G_OBJECT(chooser), "quarnel-alive", self,
      +[](gpointer p) { delete static_cast<std::weak_ptr<bool>*>(p); });
  g_object_set_data(G_OBJECT(chooser), "quarnel-window", this);
  g_signal_connect(
      chooser, "response", G_CALLBACK(+[](GtkNativeDialog* d, int response, gpointer) {
        auto* weak =
            static_cast<std::weak_ptr<bool>*>(g_object_get_data(G_OBJECT(d), "quarnel-alive"));
        auto* window =
            static_cast<SentCopiesWindow*>(g_object_get_data(G_OBJECT(d), "quarnel-window"));
        auto live = weak ? weak->lock() : nullptr;
        if (response == GTK_RESPONSE_ACCEPT && live && *live) {
          GFile* file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(d));
          if (char* path = file ? g_file_get_path(file) : nullptr) {
            if (window->s_.choose_sync_folder) window->s_.choose_sync_folder(path);
            g_free(path);
          }
          if (file) g_object_unref(file);
        }
        g_object_unref(d);
      }),
      nullptr);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

void SentCopiesWindow::ask(const std::string& title, const std::string& body,
                           const std::string& button_text, bool cancel_by_default,
                           std::function<void(bool)> done) {
  GtkWidget* dialog =
      adw_message_dialog_new(window_, title.c_str(), body.empty() ? nullptr : body.c_str());
  AdwMessageDialog* d = ADW_MESSAGE_DIALOG(dialog);
  adw_message_dialog_add_response(d, "cancel", "Cancel");
  adw_message_dialog_add_response(d, "confirm", button_text.c_str());
  adw_message_dialog_set_response_appearance(d, "confirm", ADW_RESPONSE_DESTRUCTIVE);
  adw_message_dialog_set_default_response(d, cancel_by_default ? "cancel" : "confirm");
  adw_message_dialog_set_close_response(d, "cancel");
  gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  g_signal_connect_data(
      dialog, "response", G_CALLBACK(+[](AdwMessageDialog*, const char* response, gpointer data) {
        auto* answer = static_cast<std::function<void(bool)>*>(data);
        if (*answer) std::exchange(*answer, {})(std::string_view(response) == "confirm");
      }),
      new std::function<void(bool)>(std::move(done)),
      +[](gpointer data, GClosure*) { delete static_cast<std::function<void(bool)>*>(data); },
      GConnectFlags(0));
  gtk_window_present(GTK_WINDOW(dialog));
}

void SentCopiesWindow::rebuild() {
  while (GtkWidget* child = gtk_widget_get_first_child(content_))
    gtk_box_remove(GTK_BOX(content_), child);
  const auto& state = s_.sync.state().peek();
  if (!state) {
    GtkWidget* page = status_page("Checking the sync folder\u2026", "", "content-loading-symbolic");
    gtk_box_append(GTK_BOX(content_), page);
    return;
  }
  if (!state->available()) {
    gtk_box_append(GTK_BOX(content_), status_page("Can't Send to Other Devices", state->reason,
                                                  "folder-remote-symbolic"));
    return;
  }
  const auto& copies = s_.sync.copies().peek();
  if (copies.empty() && received_.empty()) {
    gtk_box_append(
        GTK_BOX(content_),
        status_page("Nothing Sent Yet",
                    "Choose File \u2192 Send to Other Devices\u2026 to read a document or "
                    "folder in Quarnel on your other devices.",
                    "phone-symbolic"));
    return;
  }
  GtkWidget* scroller = gtk_scrolled_window_new();
  gtk_widget_set_vexpand(scroller, TRUE);
  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
  gtk_widget_set_margin_start(column, 12);
  gtk_widget_set_margin_end(column, 12);
  gtk_widget_set_margin_top(column, 12);
  gtk_widget_set_margin_bottom(column, 12);
  const auto& stopped = s_.sync.stopped().peek();
  const auto& errors = s_.sync.last_errors().peek();
  if (!copies.empty()) gtk_box_append(GTK_BOX(column), label("Sent from This Computer", "heading"));
  for (const auto& copy : copies) {
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 10);
    GtkWidget* texts = gtk_box_new(GTK_ORIENTATION_VERTICAL, 3);
    gtk_widget_set_hexpand(texts, TRUE);
    GtkWidget* title = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_box_append(GTK_BOX(title), label(fs::path(copy.id()).filename().string(), "heading"));
    const bool is_stopped = stopped.contains(copy.id());
    if (is_stopped)
      gtk_box_append(GTK_BOX(title), label("Not syncing", "dim-label"));
    else if (copy.origin_missing)
      gtk_box_append(GTK_BOX(title), label("Original not found", "warning"));
    gtk_box_append(GTK_BOX(texts), title);
    GtkWidget* origin = label(with_tilde(copy.copy.origin_path), "dim-label");
    gtk_widget_set_tooltip_text(origin, copy.copy.origin_path.c_str());
    gtk_box_append(GTK_BOX(texts), origin);
    if (auto it = errors.find(copy.id()); it != errors.end())
      gtk_box_append(GTK_BOX(texts), label(it->second, "error"));
    gtk_box_append(GTK_BOX(row), texts);
    const sent::SentCopyInfo info = copy;
    if (is_stopped) {
      gtk_box_append(GTK_BOX(row),
                     button("Resume Syncing", [this, info] { s_.send.resume_syncing(info); }));
    } else {
      gtk_box_append(GTK_BOX(row), button("Stop Syncing", [this, info] {
                       auto ids = s_.sync.stopped().peek();
                       ids.insert(info.id());
                       s_.sync.set_stopped(std::move(ids));
                     }));
    }
    const std::string name = fs::path(copy.id()).filename().string();
    gtk_box_append(
        GTK_BOX(row), button("Remove Copy\u2026", [this, info, name] {
          ask("Remove the copy of \u201c" + name + "\u201d?",
              "It disappears from your other devices. Notes made there are saved "
              "beside the original first, if it can be found. The original stays "
              "where it is.",
              "Remove Copy", false, [this, info](bool yes) {
                if (!yes) return;
                std::weak_ptr<bool> alive = alive_;
                s_.send.remove(
                    info,
                    [this, alive](const std::string& question, std::function<void(bool)> answer) {
                      auto live = alive.lock();
                      if (!live || !*live) return answer(false);
                      ask(question, "", "Remove Anyway", true, std::move(answer));
                    },
                    [this, alive](std::expected<bool, std::string> removed) {
                      auto live = alive.lock();
                      if (!live || !*live || removed) return;
                      if (s_.alert) s_.alert("The action couldn't be completed.", removed.error());
                    });
              });
        }));
    gtk_box_append(GTK_BOX(column), row);
  }
  if (!received_.empty())
    gtk_box_append(GTK_BOX(column), label("Received from Other Devices", "heading"));
  for (const auto& r : received_)
    gtk_box_append(GTK_BOX(column), label(fs::path(r).stem().string()));
  gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), column);
  gtk_box_append(GTK_BOX(content_), scroller);
}

}  // namespace quarnel::app::gtk
