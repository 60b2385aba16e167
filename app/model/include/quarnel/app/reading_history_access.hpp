#pragma once
// What the document model needs of the per-user reading history: the last reading of a
// file, recording a new one, and moving a file's entries when it is renamed. The app's
// reading-history store answers it; tests give a fake.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quarnel/app/core_api.hpp"
#include "quarnel/app/reading_history_store.hpp"
#include "quarnel/app/url.hpp"

namespace quarnel::app::model {

// A recorded reading of a document.
struct LastReading {
  std::uint64_t viewed_at = 0;  // whole seconds since 1970
  std::vector<core_api::Block> blocks;
  std::string text;
  std::optional<std::string> commit;  // the commit the document was read at
  friend bool operator==(const LastReading&, const LastReading&) = default;
};

class ReadingHistoryAccess {
 public:
  virtual ~ReadingHistoryAccess() = default;
  // The reader's "show changes since last read" setting (true when unset).
  virtual bool is_enabled() const = 0;
  virtual std::optional<LastReading> last(const files::Url& document) const = 0;
  // Starts the write without waiting for it; a failure is dropped.
  virtual void record(const files::Url& document, std::string text,
                      std::vector<core_api::Block> blocks, std::optional<std::string> commit) = 0;
  virtual void rename(const files::Url& from, const files::Url& to) = 0;
};

// The app's reading-history store behind the model's view of it.
class StoreReadingHistory final : public ReadingHistoryAccess {
 public:
  explicit StoreReadingHistory(docfiles::ReadingHistoryStore& store) : store_(store) {}
  bool is_enabled() const override { return store_.is_enabled(); }
  std::optional<LastReading> last(const files::Url& document) const override {
    auto snapshot = store_.last(document);
    if (!snapshot) return std::nullopt;
    return LastReading{snapshot->viewed_at, std::move(snapshot->blocks), std::move(snapshot->text),
                       std::move(snapshot->commit)};
  }
  void record(const files::Url& document, std::string text, std::vector<core_api::Block> blocks,
              std::optional<std::string> commit) override {
    store_.record(document, std::move(text), std::move(blocks), std::move(commit));
  }
  void rename(const files::Url& from, const files::Url& to) override { store_.rename(from, to); }

 private:
  docfiles::ReadingHistoryStore& store_;
};

}  // namespace quarnel::app::model
