// RealCore's reading history and deep links.

#include "convert.hpp"
#include "quarnel/app/core_docfiles.hpp"
#include "quarnel/app/real_core.hpp"

namespace quarnel::app::core_bindings {

namespace b = bindings;
using namespace convert;

namespace {

// Reduces an outcome without a value to success or the app's error. The empty braces are the
// success case.
core_api::CoreResult<void> done(const b::Outcome<void, b::QuarnelStudioError>& r) {
  if (!r) return failed<void>(r.error());
  return {};
}

// The counterpart of done for operations that return something: moves the value out on success, so
// the outcome is spent afterwards.
template <class T>
core_api::CoreResult<T> value(b::Outcome<T, b::QuarnelStudioError>&& r) {
  if (!r) return failed<T>(r.error());
  return std::move(*r);
}

// The app's view of one core reading history; the bindings' object owns the reference.
class CoreReadingHistory final : public core_api::ReadingHistory {
 public:
  // The handle is taken over by move, so this object is its holder from here on.
  explicit CoreReadingHistory(b::ReadingHistory history) : history_(std::move(history)) {}

  // A key the core has no snapshot for gives nullopt, which callers must tell apart from a
  // snapshot with no blocks.
  std::optional<core_api::Snapshot> last(const std::string& key) override {
    auto s = history_.last(key);
    if (!s) return std::nullopt;
    core_api::Snapshot out;
    out.viewed_at = s->viewedAt;
    out.blocks.reserve(s->blocks.size());
    // The hash is moved and the line numbers are copied; the snapshot from the core is a local
    // that is dropped after this.
    for (auto& x : s->blocks) out.blocks.push_back({std::move(x.hash), x.startLine, x.endLine});
    out.text = std::move(s->text);
    out.commit = std::move(s->commit);
    return out;
  }
  std::optional<core_api::FolderVisit> last_visit(const std::string& key) override {
    auto v = history_.last_visit(key);
    if (!v) return std::nullopt;
    return core_api::FolderVisit{std::move(v->commit), v->visitedAt};
  }
  std::optional<core_api::ReviewedHead> last_review(const std::string& key) override {
    auto h = history_.last_review(key);
    if (!h) return std::nullopt;
    return core_api::ReviewedHead{std::move(h->commit), h->reviewedAt};
  }
  core_api::CoreResult<void> record(const std::string& key, const std::string& text,
                                    const std::vector<core_api::Block>& blocks,
                                    const std::optional<std::string>& commit) override {
    // Only the blocks need converting; key, text and commit have the same type on both sides. The
    // lookups above return optionals, while the writing calls report their failure through done.
    return done(history_.record(key, text, to(blocks), commit));
  }
  core_api::CoreResult<void> record_visit(const std::string& key,
                                          const std::string& commit) override {
    return done(history_.record_visit(key, commit));
  }
  core_api::CoreResult<void> record_review(const std::string& key,
                                           const std::string& commit) override {
    return done(history_.record_review(key, commit));
  }
  core_api::CoreResult<void> rename(const std::string& old_key,
                                    const std::string& new_key) override {
    return done(history_.rename(old_key, new_key));
  }
  // The number returned is the core's own and is passed on as it stands.
  core_api::CoreResult<std::uint64_t> prune(std::uint64_t max_bytes) override {
    return value(history_.prune(max_bytes));
  }
  core_api::CoreResult<std::uint64_t> size() override { return value(history_.size()); }
  core_api::CoreResult<void> clear() override { return done(history_.clear()); }

 private:
  // The history stays usable as long as this object lives, so holders of the shared pointer share
  // one core history.
  b::ReadingHistory history_;
};

}  // namespace

core_api::CoreResult<std::shared_ptr<core_api::ReadingHistory>> RealCore::open_reading_history(
    const std::string& dir) {
  // The constructor is an entry of the library like any function, so its presence is tested before
  // create is called.
  if (b::entries().ctor_readinghistory_new == nullptr)
    return core_api::StubCore::open_reading_history(dir);
  auto made = b::ReadingHistory::create(dir);
  if (!made) return failed<std::shared_ptr<core_api::ReadingHistory>>(made.error());
  // The outcome is tested first, then the handle moves into the shared object. Callers see only
  // the abstract ReadingHistory and cannot tell it from the stub's.
  return std::make_shared<CoreReadingHistory>(std::move(*made));
}

// Turns a link into one flat record with a kind. A link the core does not accept gives nullopt,
// not an error.
std::optional<core_api::ParsedDeepLink> RealCore::parse_deep_link(const std::string& link) {
  if (b::entries().func_parse_deep_link == nullptr)
    return core_api::StubCore::parse_deep_link(link);
  auto parsed = b::parse_deep_link(link);
  if (!parsed) return std::nullopt;
  core_api::ParsedDeepLink out;
  // Show and Open fill path, anchor and broad and leave the last field, the url, empty. A caller
  // has to read the kind before it relies on any other field.
  if (auto* show = std::get_if<b::ParsedDeepLink::Show>(&parsed->value)) {
    out = {core_api::ParsedDeepLinkKind::show,
           std::move(show->path),
           std::move(show->anchor),
           show->broad,
           {}};
  } else if (auto* open = std::get_if<b::ParsedDeepLink::Open>(&parsed->value)) {
    out = {core_api::ParsedDeepLinkKind::open,
           std::move(open->path),
           std::move(open->anchor),
           open->broad,
           {}};
  } else {
    // Only kind and url are set here; path and anchor keep their defaults. The std::get relies on
    // OpenUrl being the one alternative left and would throw for another.
    out.kind = core_api::ParsedDeepLinkKind::open_url;
    out.url = std::move(std::get<b::ParsedDeepLink::OpenUrl>(parsed->value).url);
  }
  return out;
}

}  // namespace quarnel::app::core_bindings
