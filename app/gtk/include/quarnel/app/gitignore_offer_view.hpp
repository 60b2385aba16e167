#pragma once
// The gitignore offer of a document window, and the alert when adding the rule failed. Both
// follow the document model: the offer shows while it holds a repository root, the alert
// while it holds the failure's message.

#include <memory>
#include <string>
#include <vector>

#include "quarnel/app/signal.hpp"

typedef struct _GtkWindow GtkWindow;
typedef struct _GtkWidget GtkWidget;

namespace quarnel::app::model {
class DocumentModel;
}  // namespace quarnel::app::model

namespace quarnel::app::gtk {

class GitignoreOfferView {
 public:
  GitignoreOfferView(GtkWindow* parent, std::shared_ptr<model::DocumentModel> model);
  ~GitignoreOfferView();
  GitignoreOfferView(const GitignoreOfferView&) = delete;
  GitignoreOfferView& operator=(const GitignoreOfferView&) = delete;

  // For tests and the test interface: the dialog shown ("offer", "error" or none).
  std::string shown() const;
  // Answers the shown offer as the reader would ("add" or "not-now"), or closes the alert.
  void respond(const std::string& response);

 private:
  void show_offer();
  void show_error();
  void close(GtkWidget*& dialog);

  GtkWindow* parent_;
  std::shared_ptr<model::DocumentModel> model_;
  GtkWidget* offer_ = nullptr;
  GtkWidget* error_ = nullptr;
  std::string root_;
  std::vector<runtime::Subscription> observers_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quarnel::app::gtk
