#pragma once
// The one-line notices above a document's preview: a folder the reader must grant,
// changes since the last reading, diagrams switched off, blocked remote images and a
// plain message. Each bar is rebuilt
// from the controller's state whenever that changes; the bars keep none of their own
// beyond what was dismissed.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm/box.h>

#include "quarnel/app/document_access_prompt.hpp"
#include "quarnel/app/signal.hpp"
#include "quarnel/app/url.hpp"

namespace quarnel::app::model {
class DocumentAccess;
class PreviewBehaviour;
class PreviewController;
}  // namespace quarnel::app::model

namespace quarnel::app::gtk {

// "1 remote image is blocked." or "N remote images are blocked.".
std::string remote_images_title(std::int64_t count);
// The folder-access bar's title: the reason's words around the folder's name.
std::string folder_access_title(files::FolderAccessReason reason, const files::Url& folder);
std::string folder_access_links_title(const files::Url& folder);
// The line under it when no grant has failed.
std::string folder_access_detail(files::FolderAccessReason reason);
// "2 of 5"; empty before the reader has stepped to a change (current below 1).
std::string unread_position(std::int64_t current, std::int64_t count);

class NoticeBars : public Gtk::Box {
 public:
  NoticeBars();
  ~NoticeBars() override;

  // The controller and behaviour must outlive the bars' use of them (until destruction).
  void attach(std::shared_ptr<model::PreviewController> controller,
              model::PreviewBehaviour& behaviour);
  // Remote images the page blocked; a new count shows the bar again.
  void set_remote_images_blocked(std::int64_t count);
  // The document's folder-access bar; none shows without it. It must outlive its use here
  // (until it is replaced or the bars go).
  void show_access(model::DocumentAccess* access);
  // Rebuilds the bars from the current state.
  void refresh();

  // For the test interface: the bars shown, top first ("folderAccess", "unread",
  // "diagramsOff", "remoteImages", "message"), and the headline of the last notice that appeared.
  std::vector<std::string> shown() const { return shown_; }
  const std::string& last_notice() const { return last_notice_; }
  // The bars' buttons where they are drawn, in the coordinates of the window's surface, so
  // a test can click them as a reader does.
  struct ButtonSpot {
    std::string bar;
    std::string label;
    double x = 0, y = 0, width = 0, height = 0;
  };
  std::vector<ButtonSpot> button_spots() const;
  // The same as JSON objects {bar, label, x, y, width, height}, as a JSON array's text.
  std::string button_spots_json() const;
  // The folder-access bar's two lines as shown; empty without the bar.
  std::vector<std::string> folder_access_lines() const { return access_lines_; }

 private:
  Gtk::Box& bar(const char* icon, int spacing, int spacer_min, int horizontal, int vertical);
  void add_unread();
  void add_diagrams_off();
  void add_remote_images();
  void add_message();
  void add_folder_access();
  void note(const std::string& headline);

  std::shared_ptr<model::PreviewController> controller_;
  model::PreviewBehaviour* behaviour_ = nullptr;
  model::DocumentAccess* access_ = nullptr;
  runtime::Subscription access_watch_;
  std::vector<runtime::Subscription> observers_;
  std::int64_t remote_blocked_ = 0;
  bool remote_dismissed_ = false;
  std::vector<std::string> shown_;
  std::vector<std::string> access_lines_;
  std::vector<std::string> headlines_;
  std::string last_notice_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quarnel::app::gtk
