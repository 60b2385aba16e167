#pragma once
// The Start window: the filter, the grouped rows of what can be opened again, the problem
// line, the buttons and the at-launch checkbox, over the shell's StartWindowModel.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "quarnel/app/start_window_model.hpp"

typedef struct _GtkApplication GtkApplication;
typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;

namespace quarnel::app::gtk {

class StartWindow {
 public:
  StartWindow(GtkApplication* app, std::unique_ptr<shell::StartWindowModel> model,
              std::function<void()> closed);
  ~StartWindow();
  StartWindow(const StartWindow&) = delete;
  StartWindow& operator=(const StartWindow&) = delete;

  // Reloads the rows and brings the window forward.
  void present();
  void close();
  // Puts the text in the filter, as if typed.
  void set_filter(const std::string& text);
  GtkWindow* gtk_window() const { return window_; }
  shell::StartWindowModel& model() { return *model_; }
  // The window's state as JSON, for the test interface.
  std::string state_json() const;

 private:
  void build();
  void show();
  void show_rows();
  void forget_rows();
  void show_problem();
  void remove_key();

  GtkWindow* window_ = nullptr;
  std::unique_ptr<shell::StartWindowModel> model_;
  std::function<void()> closed_;
  GtkWidget* filter_ = nullptr;
  GtkWidget* stack_ = nullptr;
  GtkWidget* list_ = nullptr;
  // Rows are built the first time they show and then only hidden and shown again, so a
  // keystroke in the filter rebuilds nothing: `slots_` runs over `built_` section by section,
  // its title and then its rows, with none for what has not shown yet.
  std::vector<shell::StartWindowModel::Section> built_;
  std::vector<GtkWidget*> slots_;
  GtkWidget* toggle_documents_ = nullptr;
  GtkWidget* problem_ = nullptr;
  GtkWidget* problem_label_ = nullptr;
  GtkWidget* primary_ = nullptr;
  GtkWidget* welcome_ = nullptr;
  GtkWidget* at_launch_ = nullptr;
  bool syncing_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quarnel::app::gtk
