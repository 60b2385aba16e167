#pragma once
// The "Share Review" sheet: the audience and scope pickers, the text as it will be shared,
// and Copy, Save as File…, E-mail and the "More" menu. Linux desktops have no share menu:
// E-mail goes through the desktop's e-mail portal, or a mailto: link where none answers.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/togglebutton.h>
#include <gtkmm/window.h>

#include "quarnel/app/platform_services.hpp"
#include "quarnel/app/share_review.hpp"

namespace quarnel::app::gtk {

class ShareSheetView : public Gtk::Window {
 public:
  struct Hooks {
    std::function<void()> copy_short_request;
    std::function<void()> reveal_notes_file;
    std::function<void()> set_up_agent;  // empty: the menu has no "Set Up an Agent…"
    // The e-mail route; empty uses the portal, then a mailto: link.
    std::function<void(const std::string& body)> email;
    // Where "Save as File…" writes; empty asks with the save panel.
    std::function<void(const std::string& name, const std::string& text)> save;
    std::function<void()> done;
  };
  // `services.copy_*` may be left empty: the pasteboard then takes the copies.
  ShareSheetView(model::ShareReviewModel::Services services, page_bridge::Pasteboard& pasteboard,
                 Hooks hooks);
  ~ShareSheetView() override;

  model::ShareReviewModel& model() { return *model_; }
  Gtk::Button& copy_button() { return copy_; }
  Gtk::Button& email_button() { return email_; }
  Gtk::Button& save_button() { return save_; }
  Gtk::ToggleButton& audience_button(core_api::ShareAudience audience) {
    return audience == core_api::ShareAudience::message  ? message_
           : audience == core_api::ShareAudience::report ? report_
                                                         : agent_;
  }
  const Gtk::Label& preview_label() const { return preview_; }
  Gtk::Widget& scope_picker() { return scope_; }
  std::size_t more_items() const;
  void press_save();
  void press_email();

  // Writes the text as UTF-8, as it is, replacing the file in one step.
  static bool write_review_file(const std::string& path, const std::string& text);
  // The e-mail portal, else a mailto: link with the text as body.
  static void compose_email(Gtk::Window* parent, const std::string& body);

 private:
  void show_state();

  std::unique_ptr<model::ShareReviewModel> model_;
  Hooks hooks_;
  bool syncing_ = false;
  Gtk::Box box_{Gtk::Orientation::VERTICAL, 12};
  Gtk::Label title_{model::kShareTitle};
  Gtk::Box audience_{Gtk::Orientation::HORIZONTAL, 0};
  Gtk::ToggleButton agent_{"For an Agent"}, message_{"Message"}, report_{"Report"};
  Gtk::Box scope_{Gtk::Orientation::HORIZONTAL, 0};
  Gtk::ToggleButton open_notes_{"Open notes"}, all_notes_{"All notes"};
  Gtk::ScrolledWindow scroller_;
  Gtk::Label preview_;
  Gtk::Box actions_{Gtk::Orientation::HORIZONTAL, 6};
  Gtk::MenuButton more_;
  Gtk::Label copied_{model::kShareCopied};
  Gtk::Button save_{"Save as File\u2026"};
  Gtk::Button email_{"E-mail\u2026"};
  Gtk::Button copy_{"Copy"};
  Gtk::Button done_{"Done"};
  std::vector<runtime::Subscription> observers_;
};

}  // namespace quarnel::app::gtk
