#pragma once
// The reading history as the documents see it while the store opens in the background:
// until it is open nothing was read before and nothing is recorded, so no window waits
// for the history (which may be large) to be opened and trimmed.

#include <memory>

#include "quarnel/app/reading_history_access.hpp"

namespace quarnel::app::studio {

class LateReadingHistory final : public model::ReadingHistoryAccess {
 public:
  void opened(std::unique_ptr<docfiles::ReadingHistoryStore> store) {
    store_ = std::move(store);
    if (store_) access_ = std::make_unique<model::StoreReadingHistory>(*store_);
  }

  // None until the store has opened.
  docfiles::ReadingHistoryStore* store() const { return store_.get(); }

  bool is_enabled() const override { return access_ && access_->is_enabled(); }
  std::optional<model::LastReading> last(const files::Url& document) const override {
    return access_ ? access_->last(document) : std::nullopt;
  }
  void record(const files::Url& document, std::string text, std::vector<core_api::Block> blocks,
              std::optional<std::string> commit) override {
    if (access_) access_->record(document, std::move(text), std::move(blocks), std::move(commit));
  }
  void rename(const files::Url& from, const files::Url& to) override {
    if (access_) access_->rename(from, to);
  }

 private:
  std::unique_ptr<docfiles::ReadingHistoryStore> store_;
  std::unique_ptr<model::StoreReadingHistory> access_;
};

}  // namespace quarnel::app::studio
