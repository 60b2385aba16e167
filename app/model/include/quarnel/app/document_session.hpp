#pragma once
// One shown document: its preview controller and its document model as a pair with an
// identity of its own, and the two links its views need from the window around them. It
// renders, watches and closes nothing itself; whoever drops it closes the model first.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "quarnel/app/document_model.hpp"
#include "quarnel/app/observable.hpp"

namespace quarnel::app::webkit {
class WarmWebViews;
}  // namespace quarnel::app::webkit

namespace quarnel::app::model {

class FolderWindowModel;
// The window's pre-loaded preview web views; the session only carries them.

class DocumentSession : public std::enable_shared_from_this<DocumentSession> {
 public:
  // A random version 4 UUID, as text.
  using Id = std::string;
  using ControllerFactory = std::function<std::shared_ptr<DocumentPreview>()>;

  // The controller comes first (from `make_controller`), then the model over it; the
  // controller's session link points to the new session.
  static std::shared_ptr<DocumentSession> create(DocumentServices& services,
                                                 const ControllerFactory& make_controller,
                                                 std::string text,
                                                 std::optional<files::Url> file_url,
                                                 ReadingHistoryAccess* history,
                                                 settings::DefaultsStore& defaults);

  const Id& id() const { return id_; }
  const std::optional<files::Url>& file_url() const { return file_url_; }
  const std::shared_ptr<DocumentPreview>& controller() const { return controller_; }
  const std::shared_ptr<DocumentModel>& model() const { return model_; }

  // Every assignment notifies.
  const runtime::Observable<std::weak_ptr<FolderWindowModel>, runtime::Notify::always>& folder()
      const {
    return folder_;
  }
  void set_folder(std::weak_ptr<FolderWindowModel> folder) { folder_.set(std::move(folder)); }
  // The same object again notifies nobody.
  const runtime::Observable<std::shared_ptr<webkit::WarmWebViews>>& warm() const { return warm_; }
  void set_warm(std::shared_ptr<webkit::WarmWebViews> warm) { warm_.set(std::move(warm)); }

 private:
  DocumentSession() = default;
  Id id_;
  std::optional<files::Url> file_url_;
  std::shared_ptr<DocumentPreview> controller_;
  std::shared_ptr<DocumentModel> model_;
  runtime::Observable<std::weak_ptr<FolderWindowModel>, runtime::Notify::always> folder_;
  runtime::Observable<std::shared_ptr<webkit::WarmWebViews>> warm_;
};

// A new random version 4 UUID in its text form.
std::string random_uuid();

}  // namespace quarnel::app::model
