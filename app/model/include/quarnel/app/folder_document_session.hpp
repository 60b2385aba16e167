#pragma once
// The shown document of a folder window over the real pieces: a document session, its
// preview controller and the preview behaviour the window keeps for it. As in a document
// window, the view follows the file and starts the first render once it shows the session.

#include <memory>

#include "quarnel/app/document_session.hpp"
#include "quarnel/app/folder_window_model.hpp"

namespace quarnel::app::model {

class SessionFolderDocument final : public FolderDocument {
 public:
  // None when the session's controller is not a PreviewController.
  static std::shared_ptr<SessionFolderDocument> make(std::shared_ptr<DocumentSession> session,
                                                     runtime::Executor& main,
                                                     settings::DefaultsStore& defaults,
                                                     core_api::CoreApi& core);

  const std::shared_ptr<DocumentSession>& session() const { return session_; }
  PreviewController& controller() const { return *controller_; }
  PreviewBehaviour& behaviour() const { return *behaviour_; }

  const files::Url& file_url() const override { return url_; }
  std::optional<std::string> current_section() const override {
    return controller_->current_section.peek();
  }
  ColumnVisibility column_visibility() const override {
    return controller_->column_visibility.peek();
  }
  void set_column_visibility(ColumnVisibility v) override { controller_->column_visibility.set(v); }
  // The shown comparison's target, else the one loading, else the one pending.
  std::optional<CompareTarget> carried_compare() const override;
  void set_pending_compare(std::optional<CompareTarget> target) override {
    behaviour_->pending_compare = std::move(target);
  }
  void set_pending_place(std::optional<std::string> anchor,
                         std::optional<std::int64_t> line) override {
    controller_->pending_jump = std::move(anchor);
    controller_->pending_line = line;
  }
  void jump_to(const std::string& anchor) override { behaviour_->jump_to(anchor, true); }
  void scroll_to_line(std::int64_t line) override;
  void show_find(const std::string& query, const page_bridge::FindOptions& options) override {
    behaviour_->show_find(query, options);
  }
  void compare(const CompareTarget& target) override { behaviour_->compare(target); }
  void record_review_if_comparing_request() override {
    behaviour_->record_review_if_comparing_request();
  }
  void close() override;

 private:
  SessionFolderDocument() = default;
  std::shared_ptr<DocumentSession> session_;
  std::shared_ptr<PreviewController> controller_;
  std::unique_ptr<PreviewBehaviour> behaviour_;
  files::Url url_ = files::Url::file("");
};

// Sessions for a folder window: each joins the window (its folder, its warm web views,
// its document history as the behaviour's navigator).
FolderDocumentFactory session_documents(DocumentServices& services,
                                        DocumentSession::ControllerFactory make_controller,
                                        ReadingHistoryAccess* history,
                                        settings::DefaultsStore& defaults,
                                        std::shared_ptr<webkit::WarmWebViews> warm);

}  // namespace quarnel::app::model
