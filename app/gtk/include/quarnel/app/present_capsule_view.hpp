#pragma once
// The capsule at the foot of a presented document: Previous Heading, the section being read
// (which opens the outline) and Next Heading. Pointer movement anywhere over its window wakes
// it, a few times a second at most; it fades out a while after the last movement unless the
// pointer rests on it or its outline is open.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/menubutton.h>
#include <nlohmann/json_fwd.hpp>

#include "quarnel/app/core_api.hpp"
#include "quarnel/app/outline_popover.hpp"
#include "quarnel/app/present_capsule.hpp"

typedef struct _GtkWindow GtkWindow;
typedef struct _GtkEventController GtkEventController;

namespace quarnel::app::gtk {

class PresentCapsuleView : public Gtk::Box {
 public:
  struct Actions {
    std::function<void(std::int64_t direction)> step;
    std::function<void(const std::string&)> jump;  // records Back
    model::OutlinePopoverModel::Rank rank;
  };
  PresentCapsuleView(runtime::Executor& main, Actions actions);
  ~PresentCapsuleView() override;

  // Watches the pointer over `window` until stop(); the capsule starts hidden each time.
  void start(GtkWindow* window);
  void stop();
  void show_state(const std::vector<core_api::OutlineEntry>& outline,
                  const std::optional<std::string>& current, const std::string& title);
  // Room kept below it for what else sits at the foot of the page.
  void set_bottom_inset(int inset);

  nlohmann::json state() const;

 private:
  void moved(double x, double y);
  void show_visibility();

  runtime::Executor& main_;
  Actions actions_;
  std::unique_ptr<model::PresentCapsuleTimer> timer_;
  model::MoveThrottle throttle_;
  std::vector<core_api::OutlineEntry> outline_;
  std::optional<std::string> current_;
  std::vector<std::string> breadcrumb_;
  Gtk::Button previous_;
  Gtk::MenuButton section_;
  Gtk::Label section_label_;
  Gtk::Button next_;
  GtkWindow* window_ = nullptr;
  GtkEventController* motion_ = nullptr;
  std::optional<std::pair<double, double>> last_pointer_;  // in the window's coordinates
  std::int64_t moves_seen_ = 0;
  bool running_ = false;
};

}  // namespace quarnel::app::gtk
