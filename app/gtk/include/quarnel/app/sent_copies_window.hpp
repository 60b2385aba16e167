#pragma once
// The Sent Copies window: the sync folder the copies go to (chosen here), the copies sent
// from this computer with their state, and the documents received from the other devices,
// listed again every 5 s while the window is open.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quarnel/app/registration.hpp"
#include "quarnel/app/signal.hpp"

typedef struct _GtkApplication GtkApplication;
typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;

namespace quarnel::app::runtime {
class BackgroundPool;
class Executor;
}  // namespace quarnel::app::runtime

namespace quarnel::app::sent {
class ReceivedFolder;
class SendToDevices;
class SentSync;
struct SentCopyInfo;
}  // namespace quarnel::app::sent

namespace quarnel::app::gtk {

class SentCopiesWindow {
 public:
  struct Services {
    GtkApplication* app;
    runtime::Executor& main;
    runtime::BackgroundPool& pool;
    sent::SentSync& sync;
    sent::SendToDevices& send;
    // The received folder as the sync folder chosen now gives it; any thread.
    std::function<std::vector<std::string>()> received_documents;
    // A folder was chosen to sync through.
    std::function<void(const std::string& folder)> choose_sync_folder;
    std::function<void(const std::string& title, const std::string& detail)> alert;
    // Where a copy's original is now, asking nobody; none when it is gone. Any thread.
    std::function<std::optional<std::string>(const sent::SentCopyInfo& copy)> locate_origin;
    // Shows the file selected in the file manager.
    std::function<void(const std::string& path)> reveal;
    // Opens a received document in a window of this app.
    std::function<void(const std::string& path)> open;
  };
  explicit SentCopiesWindow(Services services);
  ~SentCopiesWindow();
  SentCopiesWindow(const SentCopiesWindow&) = delete;
  SentCopiesWindow& operator=(const SentCopiesWindow&) = delete;

  void present();
  GtkWindow* gtk_window() const { return window_; }

 private:
  void rebuild();
  void list_received();
  void choose_folder();
  void reveal_original(const sent::SentCopyInfo& copy);
  void remove_copy(const sent::SentCopyInfo& copy);
  GtkWidget* copy_row(const sent::SentCopyInfo& copy, bool stopped, const std::string* error);
  GtkWidget* received_row(const std::string& path);
  // A question with Cancel and a destructive `button`; `done` gets true for the button.
  void ask(const std::string& title, const std::string& body, const std::string& button,
           bool cancel_by_default, std::function<void(bool)> done);

  Services s_;
  GtkWindow* window_ = nullptr;
  GtkWidget* content_ = nullptr;
  std::vector<std::string> received_;
  std::vector<runtime::Subscription> followers_;
  runtime::Registration received_timer_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quarnel::app::gtk
