#pragma once
// The one entry point of "next-document" and "prev-document" from any preview. A preview in a
// folder window steps through that window's own tree. A document window asks the core for the
// neighbour in its document's folder and has it opened in a new document window that takes its
// place, with the way back; when no granted folder covers the document's folder, the step is
// parked until the reader grants access from the window's folder-access bar. Main executor only.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "quarnel/app/document_place.hpp"
#include "quarnel/app/document_preview.hpp"
#include "quarnel/app/folder_sequence.hpp"
#include "quarnel/app/observable.hpp"
#include "quarnel/app/url.hpp"

namespace quarnel::app::model {

class DocumentRegistry;
class PageNavigator;

class DocumentSteps {
 public:
  using Clock = std::chrono::steady_clock;
  // How long the way back and the window to replace wait for the new document to register.
  static constexpr std::chrono::seconds kPendingLife{60};

  struct Services {
    DocumentRegistry& registry;
    // The granted folder covering a document's folder, if any.
    std::function<std::optional<files::Url>(const files::Url& folder, const files::Url& document)>
        covering_folder;
    // The core's neighbour of a document in its folder; `done` runs on the main executor.
    std::function<void(const files::Url&, std::int64_t,
                       std::function<void(DocumentSequence::Target)>)>
        neighbour;
    // Opens a document in a new document window of its own.
    std::function<void(const files::Url& document)> open_document;
    // Brings the window showing a preview forward.
    std::function<void(DocumentPreview& shown)> bring_to_front;
    // The app's own data folder: documents in it step only inside a remote mirror.
    std::optional<files::Url> app_support = std::nullopt;
    std::function<bool(const files::Url&)> is_in_mirror = {};
    std::function<Clock::time_point()> now = [] { return Clock::now(); };
  };

  // Where a step starts: the preview and what is read of it when the step is decided.
  struct From {
    std::shared_ptr<DocumentPreview> controller;
    // The folder window's document history, when the preview is shown in one.
    std::weak_ptr<PageNavigator> navigator;
    std::optional<std::string> document_path;
    std::function<std::optional<std::string>()> current_section;
    // The preview's own way back, remembered for its document when it is replaced.
    std::optional<files::DocumentPlace> origin;
    // The window the neighbour replaces; 0 for none.
    std::uintptr_t window = 0;
  };

  // What waits for a new document to register: its way back and the window it replaces.
  struct Pending {
    files::DocumentPlace way_back;
    std::uintptr_t replaces = 0;
    Clock::time_point since;
  };

  explicit DocumentSteps(Services services);
  ~DocumentSteps();
  DocumentSteps(const DocumentSteps&) = delete;
  DocumentSteps& operator=(const DocumentSteps&) = delete;

  // A signed count (never 0), from `document` or the preview's own document. `done` gets the
  // result whose message the preview shows; it is not called when the preview went away while
  // the step was decided, and then nothing opens.
  void step(From from, std::int64_t count, std::optional<files::Url> document,
            std::function<void(StepResult)> done);

  // The parked step's count and its start document, for a preview that is still alive.
  std::optional<std::int64_t> waiting_step(const DocumentPreview& controller) const;
  std::optional<files::Url> waiting_document(const DocumentPreview& controller) const;
  // Raised by one whenever a step is parked or leaves the table.
  const runtime::Observable<std::int64_t>& waiting_changed() const { return waiting_changed_; }

  // Runs the parked step again from its document with its count; `from` is the preview as it is
  // now. Nothing happens without a parked step of this preview.
  void access_granted(From from, std::function<void(StepResult)> done);
  void cancel(const DocumentPreview& controller);

  // A document's new preview registered: what waited for it, if it came in time. Taken once.
  std::optional<Pending> take_pending(const files::Url& document);
  void drop_expired();
  std::size_t pending_count() const { return pending_.size(); }

 private:
  struct Waiting {
    std::weak_ptr<DocumentPreview> controller;
    std::int64_t step = 0;
    files::Url document = files::Url::file("");
  };
  void prune();
  void park(const std::shared_ptr<DocumentPreview>& controller, std::int64_t count,
            files::Url document);
  void forget(const DocumentPreview* controller);
  void move(const From& from, const files::Url& target, files::DocumentPlace way_back);

  Services s_;
  std::map<const DocumentPreview*, Waiting> waiting_;
  std::map<std::string, Pending> pending_;
  runtime::Observable<std::int64_t> waiting_changed_{0};
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quarnel::app::model
