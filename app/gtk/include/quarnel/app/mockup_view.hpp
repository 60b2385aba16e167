#pragma once
// A mockup window's content: the banner listing the hosts the page was refused, with the
// button that allows them for this mockup; the page laid out at the chosen device width and
// shrunk to the window's width when the window is narrower; the header's width choice and
// share menu; and the question asked before a web link leaves the mockup.

#include <functional>
#include <memory>
#include <string>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/togglebutton.h>
#include <nlohmann/json_fwd.hpp>

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;

namespace quarnel::app::webkit {
class MockupViewer;
}  // namespace quarnel::app::webkit

namespace quarnel::app::gtk {

enum class MockupWidth { phone, tablet, desktop };
// The layout width in points of each device width: 390, 820, 1280.
int mockup_width_points(MockupWidth width);

class MockupView {
 public:
  struct Hooks {
    std::function<void(const std::string& url)> open_link;  // outside the app
    std::function<void(const std::string& page)> show_in_files;
    std::function<void(const std::string& page)> email;
  };
  MockupView(GtkWindow* window, std::string folder, std::string page, Hooks hooks);
  ~MockupView();
  MockupView(const MockupView&) = delete;
  MockupView& operator=(const MockupView&) = delete;

  // The window's content and the header bar's title and end widgets.
  GtkWidget* content() const;
  // The last path component of the page without its extension.
  static std::string title_for(const std::string& page);

  webkit::MockupViewer& viewer() { return *viewer_; }
  // Loads the page; once, when first shown.
  void shown();
  void set_width(MockupWidth width);
  // What the view shows and where its controls are, for the test interface.
  nlohmann::json state() const;

 private:
  void changed();
  void ask_about_link();

  GtkWindow* window_;
  Hooks hooks_;
  std::unique_ptr<webkit::MockupViewer> viewer_;
  MockupWidth width_ = MockupWidth::phone;
  Gtk::Box root_{Gtk::Orientation::VERTICAL, 0};
  Gtk::Box banner_{Gtk::Orientation::HORIZONTAL, 6};
  Gtk::Label banner_text_;
  Gtk::Button allow_{"Allow for This Mockup"};
  GtkWidget* area_ = nullptr;
  GtkWidget* header_ = nullptr;
  Gtk::Box widths_{Gtk::Orientation::HORIZONTAL, 0};
  Gtk::ToggleButton phone_{"Phone"}, tablet_{"Tablet"}, desktop_{"Desktop"};
  Gtk::MenuButton share_;
  bool asking_ = false;
  bool syncing_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quarnel::app::gtk
