/*
 * Chooses the line from which reading aloud starts. A selection wins, then the remembered
 * listening position, then the line being read. When the remembered line differs from the reading
 * line, the latter is kept in `c_.listen_origin`, so that `start_here` can restart from it.
 */
#include "quarnel/app/position_store.hpp"
#include "quarnel/app/preview_behaviour.hpp"

namespace quarnel::app::model {

using M = page_bridge::PageMethod;

namespace {
// A line of 0 or -3 becomes 1; a plain cast would turn the negative one into a huge number.
std::uint64_t at_least_one(std::int64_t line) {
  return line < 1 ? 1 : static_cast<std::uint64_t>(line);
}
}  // namespace

void PreviewBehaviour::listen(PreviewReader& reader) {
  std::weak_ptr<bool> alive = alive_;
  // A page that never answers starts nothing and leaves nothing pending.
  c_.ask_selection([this, alive, &reader](std::optional<NoteRequest> selection) {
    if (alive.expired()) return;
    listen(selection ? std::optional<std::uint64_t>(selection->start_line) : std::nullopt, reader);
  });
}

void PreviewBehaviour::listen(std::optional<std::uint64_t> selection_line, PreviewReader& reader) {
  auto open = session.lock();
  if (!open) return;
  std::optional<std::int64_t> remembered;
  if (auto url = document_url())
    remembered = docfiles::PositionStore::listening().line(*url, defaults_);
  if (selection_line) {
    reader.start(*open, *selection_line, std::nullopt);
    c_.listen_origin.set(std::nullopt);
  } else if (!remembered || *remembered == c_.reading_line) {
    reader.start(*open, at_least_one(c_.reading_line), std::nullopt);
    c_.listen_origin.set(std::nullopt);
  } else {
    reader.start(*open, at_least_one(*remembered), std::nullopt);
    c_.listen_origin.set(at_least_one(c_.reading_line));
  }
}

void PreviewBehaviour::start_here(PreviewReader& reader) {
  auto open = session.lock();
  const auto origin_line = c_.listen_origin.peek();
  // The origin is cleared once used, so a second call does nothing.
  if (!open || !origin_line) return;
  reader.start(*open, *origin_line, std::nullopt);
  c_.listen_origin.set(std::nullopt);
}

void PreviewBehaviour::back_to_reading() {
  c_.is_following_reading.set(true);
  c_.call_page(page_bridge::PageCall(M::follow_reading));
}

}  // namespace quarnel::app::model
