#pragma once
// Stepping to the next or previous document of a folder: the folder's documents in the
// order of its sidebar tree, the outcome of a step with the message the reader sees, and
// the decision for a document shown in a window of its own, which asks the core for its
// neighbour once a granted folder covers it.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/app/background_pool.hpp"
#include "quarnel/app/core_api.hpp"
#include "quarnel/app/document_place.hpp"
#include "quarnel/app/executor.hpp"
#include "quarnel/app/url.hpp"

namespace quarnel::app::model {

struct StepResult {
  enum class Kind { failed, moved, first, last, unavailable, needs_access };
  Kind kind = Kind::moved;
  std::string failure;  // failed only

  static StepResult failed(std::string message) { return {Kind::failed, std::move(message)}; }
  static StepResult of(Kind kind) { return {kind, {}}; }
  // What the reader is told; none for moved and needs_access.
  std::optional<std::string> message() const;
  friend bool operator==(const StepResult&, const StepResult&) = default;
};

class DocumentSequence {
 public:
  struct Target {
    enum class Kind { page, end, failed, not_listed };
    Kind kind = Kind::not_listed;
    files::Url url = files::Url::file("");  // page only
    StepResult end;                         // end only: first or last
    std::string failure;                    // failed only
    StepResult result() const;
    friend bool operator==(const Target&, const Target&) = default;
  };
  struct Position {
    std::size_t index = 0;  // from 1
    std::size_t count = 0;
    friend bool operator==(const Position&, const Position&) = default;
  };

  // Pages that are not missing and have a path, in tree order; none without a tree.
  explicit DocumentSequence(const std::optional<core_api::WorkspaceTree>& tree);

  const std::vector<std::string>& pages() const { return pages_; }
  std::optional<std::size_t> index_of(const std::optional<files::Url>& url) const;
  std::optional<Position> position_of(const std::optional<files::Url>& url) const;
  // Held within the first and the last page; a step that cannot move is the end.
  Target step(const std::optional<files::Url>& from, std::int64_t by) const;
  std::optional<files::Url> next(const std::optional<files::Url>& after) const;
  std::optional<files::Url> previous(const std::optional<files::Url>& before) const;

  // The core's neighbour of a document in its folder, asked off the main executor;
  // `done` runs on `main`.
  static void neighbour(core_api::CoreApi& core,
                        const std::function<void(runtime::Priority, runtime::Job)>& off_main,
                        runtime::Executor& main, const files::Url& document, std::int64_t by,
                        std::function<void(Target)> done);

  friend bool operator==(const DocumentSequence&, const DocumentSequence&) = default;

 private:
  std::vector<std::string> pages_;
};

// The signed step of "next-document" and "prev-document" with a typed count (below 2 is
// one step); none for any other command.
std::optional<std::int64_t> document_step(std::string_view command, std::int64_t count);

// What a window must do after a step.
struct StepDecision {
  enum class Kind { done, needs_access, move };
  Kind kind = Kind::done;
  StepResult result;                      // done
  files::Url url = files::Url::file("");  // needs_access: the document; move: the neighbour
  files::DocumentPlace back{files::Url::file(""), std::nullopt, false};  // move: the way back
  friend bool operator==(const StepDecision&, const StepDecision&) = default;
};

// A step asked for in a document window of its own.
struct StepRequest {
  std::int64_t count = 1;
  std::optional<files::Url> document;
  std::optional<std::string> document_path;  // the controller's, when no document is given
  // Read when the neighbour is known.
  std::function<std::optional<std::string>()> current_section;
  // The app's own data folder: documents in it step only inside a remote mirror.
  std::optional<files::Url> app_support;
  std::function<bool(const files::Url&)> is_in_mirror;
  // The granted folder covering a folder, if any.
  std::function<std::optional<files::Url>(const files::Url&)> covering_folder;
  // The neighbour query; the app passes DocumentSequence::neighbour.
  std::function<void(const files::Url&, std::int64_t,
                     std::function<void(DocumentSequence::Target)>)>
      neighbour;
};

// `done` runs once, at once or after the neighbour query.
void decide_step(const StepRequest& request, std::function<void(StepDecision)> done);

}  // namespace quarnel::app::model
