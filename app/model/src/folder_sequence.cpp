/*
 * Works out which document comes before or after another, from the tree a window has listed or by
 * asking the core. Both routes produce a Target, which result turns into a StepResult and message
 * into text for the user. decide_step covers documents without a folder window: it checks that
 * stepping is allowed, asks for a neighbour and answers with a move, a request for access or a
 * result.
 */
#include "quarnel/app/folder_sequence.hpp"

#include <algorithm>
#include <limits>

#include "quarnel/app/canonical_path.hpp"

namespace quarnel::app::model {

std::optional<std::string> StepResult::message() const {
  switch (kind) {
    case Kind::failed:
      return "Can't list this folder: " + failure;
    case Kind::first:
      return "First document";
    case Kind::last:
      return "Last document";
    case Kind::unavailable:
      return "Not available for this document";
    case Kind::moved:
    // These two have no text of their own: the caller acts on them instead.
    case Kind::needs_access:
      return std::nullopt;
  }
  return std::nullopt;
}

StepResult DocumentSequence::Target::result() const {
  switch (kind) {
    case Kind::page:
      return StepResult::of(StepResult::Kind::moved);
    case Kind::end:
      return end;
    case Kind::failed:
      return StepResult::failed(failure);
    case Kind::not_listed:
      return StepResult::of(StepResult::Kind::unavailable);
  }
  return StepResult::of(StepResult::Kind::unavailable);
}

namespace {

// The sign of the count tells which end was hit: negative is the first document, anything else the
// last.
DocumentSequence::Target end_target(std::int64_t by) {
  DocumentSequence::Target t;
  t.kind = DocumentSequence::Target::Kind::end;
  t.end = StepResult::of(by < 0 ? StepResult::Kind::first : StepResult::Kind::last);
  return t;
}

DocumentSequence::Target page_target(std::string path) {
  DocumentSequence::Target t;
  t.kind = DocumentSequence::Target::Kind::page;
  t.url = files::Url::file(std::move(path));
  return t;
}

}  // namespace

// Keeps tree order and takes just pages that exist and have a path, so sections, links and missing
// files are stepped over. Without a tree the sequence is empty.
DocumentSequence::DocumentSequence(const std::optional<core_api::WorkspaceTree>& tree) {
  if (!tree) return;
  for (const auto& item : tree->items) {
    if (item.kind == core_api::TreeItemKind::page && !item.missing && item.path)
      pages_.push_back(*item.path);
  }
}

std::optional<std::size_t> DocumentSequence::index_of(const std::optional<files::Url>& url) const {
  if (!url) return std::nullopt;
  // The URL is made canonical but the stored paths are compared as they are, so a page is found
  // when the tree lists it by its canonical path.
  const std::string path = files::CanonicalPath::of(*url);
  auto it = std::find(pages_.begin(), pages_.end(), path);
  if (it == pages_.end()) return std::nullopt;
  return static_cast<std::size_t>(it - pages_.begin());
}

std::optional<DocumentSequence::Position> DocumentSequence::position_of(
    const std::optional<files::Url>& url) const {
  auto index = index_of(url);
  if (!index) return std::nullopt;
  // Counted from one for display: index 0 of 5 pages is position 1 of 5.
  return Position{*index + 1, pages_.size()};
}

DocumentSequence::Target DocumentSequence::step(const std::optional<files::Url>& from,
                                                std::int64_t by) const {
  auto index = index_of(from);
  if (!index) return Target{};
  const auto i = static_cast<std::int64_t>(*index);
  const auto last = static_cast<std::int64_t>(pages_.size()) - 1;
  // Held within the ends without overflowing on an extreme count.
  std::int64_t wanted;
  // With 5 pages and i at 3, a count of 10 exceeds the 1 page left, so wanted is 4. From i at 0, a
  // count of -1 gives 0 again, which is reported as the first document.
  if (by > 0)
    wanted = by > last - i ? last : i + by;
  else
    wanted = by < -i ? 0 : i + by;
  if (wanted == i) return end_target(by);
  return page_target(pages_[static_cast<std::size_t>(wanted)]);
}

std::optional<files::Url> DocumentSequence::next(const std::optional<files::Url>& after) const {
  auto t = step(after, 1);
  if (t.kind != Target::Kind::page) return std::nullopt;
  return t.url;
}

std::optional<files::Url> DocumentSequence::previous(
    const std::optional<files::Url>& before) const {
  auto t = step(before, -1);
  if (t.kind != Target::Kind::page) return std::nullopt;
  return t.url;
}

// Asks the core off the main thread and posts the target to main, where done runs. core and main
// are captured by reference and must outlive the job.
void DocumentSequence::neighbour(
    core_api::CoreApi& core, const std::function<void(runtime::Priority, runtime::Job)>& off_main,
    runtime::Executor& main, const files::Url& document, std::int64_t by,
    std::function<void(Target)> done) {
  // The core is passed a 32-bit count. A larger one is clamped, not truncated, because truncation
  // could flip its direction.
  const auto step = static_cast<std::int32_t>(std::clamp<std::int64_t>(
      by, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
  off_main(runtime::Priority::user_initiated,
           [&core, &main, path = document.path(), step, by, done = std::move(done)]() mutable {
             auto answer = core.neighbour_document(path, step, core_api::WorkspaceOptions{false});
             Target target;
             if (!answer) {
               target.kind = Target::Kind::failed;
               target.failure = answer.error().message;
             } else if (answer->kind == core_api::DocumentStep::Kind::page) {
               target = page_target(answer->path);
             } else if (answer->kind == core_api::DocumentStep::Kind::end) {
               target = end_target(by);
             }
             main.post([done = std::move(done), target = std::move(target)] { done(target); });
           });
}

std::optional<std::int64_t> document_step(std::string_view command, std::int64_t count) {
  // Counts below 2, zero and negatives included, mean one step, so the command name alone sets the
  // direction: "prev-document" with 3 gives -3.
  const std::int64_t n = count < 2 ? 1 : count;
  if (command == "next-document") return n;
  if (command == "prev-document") return -n;
  return std::nullopt;
}

void decide_step(const StepRequest& request, std::function<void(StepDecision)> done) {
  // Holds done by reference, so it is used for immediate answers and not after done has been moved
  // into the callback below.
  auto finished = [&done](StepResult result) {
    StepDecision d;
    d.result = std::move(result);
    done(std::move(d));
  };
  std::optional<files::Url> document = request.document;
  // The path is a fallback, used when the request carries no URL.
  if (!document && request.document_path) document = files::Url::file(*request.document_path);
  if (!document) return finished(StepResult::of(StepResult::Kind::unavailable));
  // Documents in the app's support folder can't be stepped from unless the request says they
  // belong to the mirror.
  if (request.app_support && files::CanonicalPath::contains(*request.app_support, *document) &&
      !(request.is_in_mirror && request.is_in_mirror(*document)))
    return finished(StepResult::of(StepResult::Kind::unavailable));
  const files::Url folder = document->deleting_last_component();
  // Tested before neighbour is called, so the folder isn't listed without access; a request with
  // no covering_folder function counts as having none.
  if (!request.covering_folder || !request.covering_folder(folder)) {
    StepDecision d;
    d.kind = StepDecision::Kind::needs_access;
    d.url = *document;
    return done(std::move(d));
  }
  if (!request.neighbour) return finished(StepResult::of(StepResult::Kind::unavailable));
  request.neighbour(
      *document, request.count,
      [document = *document, section = request.current_section,
       done = std::move(done)](DocumentSequence::Target target) {
        StepDecision d;
        if (target.kind == DocumentSequence::Target::Kind::page) {
          d.kind = StepDecision::Kind::move;
          d.url = target.url;
          // section is called when the answer arrives, so the Back place records where the reader
          // is then, not where they were when they asked.
          d.back = files::DocumentPlace{document, section ? section() : std::nullopt, true};
        } else {
          d.result = target.result();
        }
        done(std::move(d));
      });
}

}  // namespace quarnel::app::model
