#pragma once
// What a document column shows of its review notes over the preview: the annotation popover
// at a selected passage, the update-needed bar, the alerts "Couldn't save the note" and
// "Review notes", and the gitignore offer. It binds them to the column's controller,
// behaviour and document model, and watches the notes file for changes made elsewhere; the
// column only gives it a place.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <nlohmann/json_fwd.hpp>

#include "quarnel/app/core_api.hpp"
#include "quarnel/app/defaults_store.hpp"
#include "quarnel/app/executor.hpp"
#include "quarnel/app/observable.hpp"
#include "quarnel/app/signal.hpp"

typedef struct _GtkWindow GtkWindow;
typedef struct _GtkWidget GtkWidget;

namespace quarnel::app::model {
class DocumentModel;
class PreviewBehaviour;
class PreviewController;
class ReviewNotesWatch;
}  // namespace quarnel::app::model

namespace quarnel::app::gtk {

class AnnotationPopoverView;
class GitignoreOfferView;

// An alert over a window while a model's optional text holds one: the title, the text as its
// message and "OK", which (like any other dismissal) clears the text.
class TextAlert {
 public:
  TextAlert(GtkWindow* parent, std::string title,
            const runtime::Observable<std::optional<std::string>>& text,
            std::function<void()> clear);
  ~TextAlert();
  TextAlert(const TextAlert&) = delete;
  TextAlert& operator=(const TextAlert&) = delete;
  bool shown() const { return dialog_ != nullptr; }
  const std::string& title() const { return title_; }
  void dismiss();

 private:
  void show();
  GtkWindow* parent_;
  std::string title_;
  const runtime::Observable<std::optional<std::string>>& text_;
  std::function<void()> clear_;
  GtkWidget* dialog_ = nullptr;
  runtime::Subscription observer_;
};

class AnnotationHost {
 public:
  struct Services {
    core_api::CoreApi& core;
    runtime::Executor& main;
    settings::DefaultsStore& defaults;
  };
  AnnotationHost(GtkWindow* window, Gtk::Widget& preview,
                 std::shared_ptr<model::PreviewController> controller,
                 model::PreviewBehaviour& behaviour, std::shared_ptr<model::DocumentModel> model,
                 Services services);
  ~AnnotationHost();
  AnnotationHost(const AnnotationHost&) = delete;
  AnnotationHost& operator=(const AnnotationHost&) = delete;

  // The update-needed bar's place, above the preview.
  Gtk::Widget& update_slot() { return update_slot_; }
  bool update_bar_shown() const { return update_slot_.get_first_child() != nullptr; }

  AnnotationPopoverView* popover() { return popover_; }
  // For the test interface: a JSON object of what is shown.
  nlohmann::json state() const;
  std::string state_json() const;

 private:
  void show_popover();
  void close_popover();
  void refresh_update_bar();

  GtkWindow* window_;
  Gtk::Widget& preview_;
  std::shared_ptr<model::PreviewController> c_;
  model::PreviewBehaviour& b_;
  std::shared_ptr<model::DocumentModel> model_;
  Services s_;
  Gtk::Box update_slot_{Gtk::Orientation::VERTICAL, 0};
  std::optional<std::string> update_shown_;
  std::unique_ptr<GitignoreOfferView> gitignore_;
  std::unique_ptr<TextAlert> save_error_;
  std::unique_ptr<TextAlert> notes_notice_;
  std::unique_ptr<model::ReviewNotesWatch> notes_watch_;
  AnnotationPopoverView* popover_ = nullptr;
  std::vector<runtime::Subscription> observers_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quarnel::app::gtk
