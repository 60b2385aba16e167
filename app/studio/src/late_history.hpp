#pragma once
// The reading history as the documents see it while the store opens in the background:
// until it is open nothing was read before and nothing is recorded, so no window waits
// for the history (which may be large) to be opened and trimmed.

#include <memory>

#include "quarnel/app/reading_history_access.hpp"

namespace quarnel::app {

class LateReadingHistory final : public ReadingHistoryAccess {
 public:
  void opened(std::unique_ptr<ReadingHistoryStore> store) {
    store_ = std::move(store);
    if (store_) access_ = std::make_unique<StoreReadingHistory>(*store_);
  }

  // None until the store has opened.
  ReadingHistoryStore* store() const { return store_.get(); }

  bool is_enabled() const override { return access_ && access_->is_enabled(); }
  std::optional<LastReading> last(const Url& document) const override {
    return access_ ? access_->last(document) : std::nullopt;
  }
  void record(const Url& document, std::string text, std::vector<Block> blocks,
              std::optional<std::string> commit) override {
    if (access_) access_->record(document, std::move(text), std::move(blocks), std::move(commit));
  }
  void rename(const Url& from, const Url& to) override {
    if (access_) access_->rename(from, to);
  }

 private:
  std::unique_ptr<ReadingHistoryStore> store_;
  std::unique_ptr<StoreReadingHistory> access_;
};

}  // namespace quarnel::app
