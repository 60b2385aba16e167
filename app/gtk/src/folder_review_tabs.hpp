#pragma once
// The review tabs of a folder window's sidebar: the notes and changes of the document the tab
// shows, and the issues of that page or of the whole folder. The holders stay for the tab's
// life; the document's views inside them are made anew for each document shown.

#include <memory>
#include <string>
#include <vector>

#include <gtkmm/box.h>

#include "quarnel/app/core_api.hpp"
#include "quarnel/app/defaults_store.hpp"
#include "quarnel/app/executor.hpp"
#include "quarnel/app/signal.hpp"

typedef struct _GtkWindow GtkWindow;

namespace quarnel::app::model {
class DocumentModel;
class FolderWindowModel;
class PreviewBehaviour;
class PreviewController;
}  // namespace quarnel::app::model

namespace quarnel::app::gtk {

class ChangesSidebarView;
class FolderIssuesView;
class IssuesSidebarView;
class NotesSidebarView;
class ShareSheetHost;
class ShareSheetView;
class WhatsNewView;

class FolderReviewTabs {
 public:
  struct Services {
    core_api::CoreApi& core;
    runtime::Executor& main;
    settings::DefaultsStore& defaults;
  };
  FolderReviewTabs(std::shared_ptr<model::FolderWindowModel> model, Services services);
  ~FolderReviewTabs();
  FolderReviewTabs(const FolderReviewTabs&) = delete;
  FolderReviewTabs& operator=(const FolderReviewTabs&) = delete;

  Gtk::Box& notes() { return notes_; }
  Gtk::Box& changes() { return changes_; }
  Gtk::Box& issues() { return issues_; }
  // The folder's what's-new list; the files tab shows it above the tree.
  WhatsNewView& whats_new() { return *whats_new_; }

  // The document now shown; a null controller: none.
  void show_document(std::shared_ptr<model::PreviewController> controller,
                     model::PreviewBehaviour* behaviour,
                     std::shared_ptr<model::DocumentModel> document);

  // The share sheet of the shown document, while it is up.
  ShareSheetView* share_sheet();
  NotesSidebarView* notes_view() { return notes_view_.get(); }

  // For the test interface: a JSON object of what the tabs show.
  std::string state_json() const;

 private:
  void refresh_lists();
  void refresh_folder_if_shown();
  void save_instruction();
  void show_whats_new();
  void open_share_sheet(model::PreviewBehaviour& behaviour);

  std::shared_ptr<model::FolderWindowModel> model_;
  Services s_;
  Gtk::Box notes_{Gtk::Orientation::VERTICAL, 0};
  Gtk::Box changes_{Gtk::Orientation::VERTICAL, 0};
  Gtk::Box issues_{Gtk::Orientation::VERTICAL, 0};
  Gtk::Box page_issues_{Gtk::Orientation::VERTICAL, 0};
  std::unique_ptr<FolderIssuesView> folder_issues_;
  std::unique_ptr<WhatsNewView> whats_new_;

  std::shared_ptr<model::PreviewController> controller_;
  std::shared_ptr<model::DocumentModel> document_;
  std::unique_ptr<NotesSidebarView> notes_view_;
  std::unique_ptr<ChangesSidebarView> changes_view_;
  std::unique_ptr<IssuesSidebarView> issues_view_;
  std::unique_ptr<ShareSheetHost> share_;
  std::vector<runtime::Subscription> model_subs_;
  std::vector<runtime::Subscription> document_subs_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quarnel::app::gtk
