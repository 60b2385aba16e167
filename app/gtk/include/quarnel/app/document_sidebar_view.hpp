#pragma once
// The sidebar of a document window: a tab picker over Outline, Changes, Notes and Issues,
// whose titles count the changes, the notes waiting for the reader and the issues, and the
// view of the selected tab. The window keeps the selected tab; the picker and the document's
// requests both write it. Share Review… of the Notes tab opens the share sheet here.

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/stack.h>
#include <gtkmm/togglebutton.h>
#include <nlohmann/json_fwd.hpp>

#include "quarnel/app/core_api.hpp"
#include "quarnel/app/defaults_store.hpp"
#include "quarnel/app/executor.hpp"
#include "quarnel/app/preview_behaviour.hpp"
#include "quarnel/app/signal.hpp"

typedef struct _GtkWindow GtkWindow;

namespace quarnel::app::model {
class DocumentModel;
class PreviewController;
}  // namespace quarnel::app::model

namespace quarnel::app::gtk {

class ChangesSidebarView;
class IssuesSidebarView;
class NotesSidebarView;
class OutlineSidebarView;
class ShareSheetHost;
class ShareSheetView;

class DocumentSidebarView : public Gtk::Box {
 public:
  static constexpr int kWidthMin = 200;
  static constexpr int kWidthIdeal = 260;
  static constexpr int kWidthMax = 420;

  struct Services {
    core_api::CoreApi& core;
    runtime::Executor& main;
    settings::DefaultsStore& defaults;
  };
  DocumentSidebarView(GtkWindow* window, std::shared_ptr<model::PreviewController> controller,
                      model::PreviewBehaviour& behaviour,
                      std::shared_ptr<model::DocumentModel> model, Services services);
  ~DocumentSidebarView() override;

  // Shows a tab; `files` and `search` show the outline with no segment picked.
  void show_tab(model::SidebarTab tab);
  model::SidebarTab tab() const { return tab_; }
  // The reader picked a tab.
  std::function<void(model::SidebarTab)> tab_picked;
  // The tabs' titles changed, and with them the width they need.
  std::function<void()> titles_changed;

  NotesSidebarView& notes() { return *notes_; }
  IssuesSidebarView& issues() { return *issues_; }
  ChangesSidebarView& changes() { return *changes_; }
  OutlineSidebarView& outline() { return *outline_; }
  ShareSheetView* share_sheet();
  void open_share_sheet();
  // The picker's titles in order, as shown.
  std::vector<std::string> titles() const;
  // For the test interface.
  nlohmann::json state() const;

 private:
  void refresh_lists();
  void refresh_titles();
  void save_instruction();

  GtkWindow* window_;
  std::shared_ptr<model::PreviewController> c_;
  model::PreviewBehaviour& b_;
  std::shared_ptr<model::DocumentModel> model_;
  Services s_;
  model::SidebarTab tab_ = model::SidebarTab::outline;
  Gtk::Box picker_{Gtk::Orientation::HORIZONTAL, 0};
  std::array<Gtk::ToggleButton, 4> segments_;
  std::array<Gtk::Label, 4> segment_labels_;
  Gtk::Stack stack_;
  std::unique_ptr<OutlineSidebarView> outline_;
  std::unique_ptr<NotesSidebarView> notes_;
  std::unique_ptr<ChangesSidebarView> changes_;
  std::unique_ptr<IssuesSidebarView> issues_;
  std::unique_ptr<ShareSheetHost> share_;
  std::vector<runtime::Subscription> observers_;
  bool syncing_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quarnel::app::gtk
