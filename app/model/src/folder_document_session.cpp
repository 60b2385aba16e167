/*
 * Adapts a document session with a preview to the interface a folder window works with. The
 * factory from session_documents creates a session, wraps it through make, then links it to its
 * window. The wrapper holds the session, its controller and the behaviour built on that
 * controller, and forwards calls to them.
 */
#include "quarnel/app/folder_document_session.hpp"

#include "quarnel/app/page_method.hpp"

namespace quarnel::app::model {

std::shared_ptr<SessionFolderDocument> SessionFolderDocument::make(
    std::shared_ptr<DocumentSession> session, runtime::Executor& main,
    settings::DefaultsStore& defaults, core_api::CoreApi& core) {
  // A session without a file URL, or whose controller isn't a PreviewController, can't be wrapped
  // and gives nullptr.
  if (!session || !session->file_url()) return nullptr;
  auto controller = std::dynamic_pointer_cast<PreviewController>(session->controller());
  if (!controller) return nullptr;
  std::shared_ptr<SessionFolderDocument> doc(new SessionFolderDocument());
  doc->url_ = *session->file_url();
  // Built before controller and session are moved into the document below, since it needs both.
  doc->behaviour_ = std::make_unique<PreviewBehaviour>(
      PreviewBehaviour::Services{*controller, main, defaults, core});
  doc->behaviour_->session = session;
  doc->controller_ = std::move(controller);
  doc->session_ = std::move(session);
  return doc;
}

// What the next document in the window should go on comparing with. A comparison on screen wins
// over one requested, and that over one still pending.
std::optional<CompareTarget> SessionFolderDocument::carried_compare() const {
  if (const auto& shown = behaviour_->comparison.peek()) return shown->target;
  if (behaviour_->requested_compare) return behaviour_->requested_compare;
  return behaviour_->pending_compare;
}

void SessionFolderDocument::scroll_to_line(std::int64_t line) {
  controller_->call_page(page_bridge::PageCall(page_bridge::PageMethod::scroll_to_line,
                                               {{"line", page_bridge::PageValue(line)}}));
  controller_->reading_line = line;
}

void SessionFolderDocument::close() {
  if (const auto& model = session_->model()) model->close();
}

FolderDocumentFactory session_documents(DocumentServices& services,
                                        DocumentSession::ControllerFactory make_controller,
                                        ReadingHistoryAccess* history,
                                        settings::DefaultsStore& defaults,
                                        std::shared_ptr<webkit::WarmWebViews> warm) {
  // services and defaults are captured by reference and history as a plain pointer, so they must
  // outlive the returned factory.
  return [&services, make_controller = std::move(make_controller), history, &defaults,
          warm = std::move(warm)](std::string text, const files::Url& file,
                                  FolderWindowModel& window) -> std::shared_ptr<FolderDocument> {
    auto session = DocumentSession::create(services, make_controller, std::move(text), file,
                                           history, defaults);
    auto doc = SessionFolderDocument::make(session, services.main, defaults, services.core);
    if (!doc) return nullptr;
    session->set_folder(window.weak_from_this());
    session->set_warm(warm);
    // shared_from_this throws unless a shared_ptr already owns the window, so documents can't be
    // made from its constructor.
    doc->behaviour().navigator = std::static_pointer_cast<PageNavigator>(window.shared_from_this());
    return doc;
  };
}

}  // namespace quarnel::app::model
