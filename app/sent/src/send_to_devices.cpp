/*
 * Sends a document to the sync folder, brings an already sent copy up to date, and removes copies.
 * send() waits for the sync's state, then looks on the pool for a copy whose origin is the same
 * file; a match goes to update(), otherwise send_new() makes a copy, reloads the list and
 * refreshes it. Slow file work runs on the pool and its results return on the main executor, where
 * SentSync's values are read and changed. Outcomes reach the caller through callbacks, and pool
 * results that arrive after destruction are dropped.
 */
#include "quarnel/app/send_to_devices.hpp"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <system_error>

#include "quarnel/app/log.hpp"
#include "quarnel/app/path_folding.hpp"

namespace quarnel::app::sent {

namespace fs = std::filesystem;
using runtime::log::sent;

namespace {

// The work itself is not cancelled when the owner goes; only its result is discarded, and then
// `done` is never called. The work must therefore not touch the owner, while `done` may.
template <class Work, class Done>
void in_background(runtime::BackgroundPool& pool, runtime::Executor& main,
                   const std::shared_ptr<bool>& alive, Work work, Done done) {
  std::weak_ptr<bool> weak = alive;
  runtime::run_in_background(pool, runtime::Priority::user_initiated, main, std::move(work),
                             [weak, done = std::move(done)](auto&&... result) mutable {
                               auto live = weak.lock();
                               if (!live || !*live) return;
                               done(std::forward<decltype(result)>(result)...);
                             });
}

// Resolves links where the path exists. For a missing path realpath fails, and the lexically
// normal form is kept.
std::string real_path(const fs::path& p) {
  std::string path = p.lexically_normal().string();
  if (char* real = ::realpath(path.c_str(), nullptr)) {
    path = real;
    std::free(real);
  }
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Returns a copy of the entry, so it outlives the next reload, which replaces the list.
std::optional<SentCopyInfo> listed(const SentSync& sync, const std::string& id) {
  for (const auto& c : sync.copies().peek())
    if (c.id() == id) return c;
  return std::nullopt;
}

}  // namespace

std::string SendOutcome::title() const {
  switch (kind) {
    case Kind::sent:
      return "Sent to Other Devices.";
    case Kind::updated:
      return "Already sent \u2014 updated";
    case Kind::unavailable:
    case Kind::failed:
      break;
  }
  return "Not sent to Other Devices";
}

std::string SendOutcome::detail() const {
  // `text` matters only for the two unsuccessful kinds; the successful ones have fixed wording.
  switch (kind) {
    case Kind::sent:
      return "It appears under Sent from Mac in Quarnel on your other devices.";
    case Kind::updated:
      return "The copy under Sent from Mac on your other devices now matches this version.";
    case Kind::unavailable:
    case Kind::failed:
      break;
  }
  return text;
}

SendAvailability send_availability(const std::optional<ContainerState>& state, bool has_source,
                                   bool sending) {
  const std::string title = "Send to Other Devices\u2026";
  // The order sets which message wins: a send in progress hides the folder's state, and an unknown
  // state comes before an unavailable one. A missing source only disables the action and keeps the
  // ordinary text.
  if (sending) return {false, "Sending to Other Devices\u2026", "A copy is being sent."};
  if (!state) return {false, title, "Checking the sync folder\u2026"};
  if (!state->available()) return {false, title, state->reason};
  return {has_source, title,
          "Send a copy to Quarnel on your other devices; review notes made there come back here."};
}

std::optional<std::string> removal_question(const RemovalRefresh& refresh) {
  // No question means that the notes reached the original, so removing the copy loses nothing and
  // needs no consent.
  switch (refresh.kind) {
    case RemovalRefresh::Kind::saved:
      return std::nullopt;
    case RemovalRefresh::Kind::origin_missing:
      return "The original can't be found, so notes made on your other devices will be lost. "
             "Remove Anyway?";
    case RemovalRefresh::Kind::failed:
      break;
  }
  return "The notes on this copy couldn't be saved to the original (" + refresh.message +
         "). Remove Anyway?";
}

bool same_path(const fs::path& a, const fs::path& b) {
  struct stat sa {
  }, sb{};
  // Device and inode together identify a file, so two links to it count as the same path. If
  // either side cannot be examined, the resolved spellings are compared.
  if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0)
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  // Linux file systems tell letter case apart.
  return real_path(a) == real_path(b);
}

SendToDevices::SendToDevices(runtime::Executor& main, runtime::BackgroundPool& pool,
                             core_api::SentCore& sent_core, SentSync& sync,
                             std::function<std::optional<SentOrigin>(const SentCopyInfo&)> resolve,
                             BookmarkMaker make_bookmark)
    : main_(main),
      pool_(pool),
      sent_(sent_core),
      sync_(sync),
      resolve_(std::move(resolve)),
      make_bookmark_(std::move(make_bookmark)) {}

SendToDevices::~SendToDevices() { *alive_ = false; }

void SendToDevices::send(const fs::path& source, std::function<void(SendOutcome)> done) {
  // Holds everything after the state is known, so it can run at once or as the callback of
  // start().
  auto go_on = [this, source, done = std::move(done)]() mutable {
    const auto& state = sync_.state().peek();
    // Still possible after start(): when an earlier start is under way, SentSync calls back at
    // once, before its state is set.
    if (!state) return done({SendOutcome::Kind::failed, std::nullopt, std::string(kStillChecking)});
    if (!state->available())
      return done({SendOutcome::Kind::unavailable, std::nullopt, state->reason});
    const fs::path sent_folder = *state->folder;
    in_background(
        pool_, main_, alive_,
        [copies = sync_.copies().peek(), resolve = resolve_,
         source]() -> std::optional<SentCopyInfo> {
          for (const auto& c : copies) {
            auto origin = resolve ? resolve(c) : std::nullopt;
            // The first copy with the same origin wins, which keeps a repeated send from making a
            // second copy.
            if (origin && same_path(origin->path, source)) return c;
          }
          return std::nullopt;
        },
        [this, source, sent_folder,
         done = std::move(done)](std::optional<SentCopyInfo> existing) mutable {
          if (existing)
            update(*existing, std::move(done));
          else
            send_new(source, sent_folder, std::move(done));
        });
  };
  if (!sync_.state().peek())
    sync_.start(std::move(go_on));
  else
    go_on();
}

void SendToDevices::send_new(const fs::path& source, const fs::path& sent_folder,
                             std::function<void(SendOutcome)> done) {
  std::string bookmark;
  if (make_bookmark_) {
    auto made = make_bookmark_(source);
    // A bookmark that cannot be made ends the send before anything is written to the sent folder.
    // Without a maker the bookmark stays empty and the send goes on.
    if (!made) {
      sent.error("Bookmark of the original failed: {}", made.error());
      return done({SendOutcome::Kind::failed, std::nullopt, made.error()});
    }
    bookmark = std::move(*made);
  }
  core_api::SentCore& core = sent_;
  in_background(
      pool_, main_, alive_,
      [&core, source, sent_folder, bookmark] {
        return core.send_to_devices(source.string(), sent_folder.string(), bookmark);
      },
      [this, done = std::move(done)](core_api::CoreResult<core_api::SentCopy> copy) mutable {
        if (!copy) {
          sent.error("Send failed: {}", copy.error().message);
          return done({SendOutcome::Kind::failed, std::nullopt, copy.error().message});
        }
        const std::string id = copy->path;
        // The new copy must be in the list before it is refreshed, since the refresh records its
        // results on the listed entry. If the reload did not list it, the entry is built from the
        // core's answer.
        sync_.reload([this, id, made = *copy, done = std::move(done)]() mutable {
          SentCopyInfo info = listed(sync_, id).value_or(SentCopyInfo{made, false});
          sync_.refresh(info, [this, id, info, done = std::move(done)] {
            // Looked up once more because the refresh may have changed the entry. The copy exists
            // by now, so the outcome is "sent" without a look at the refresh errors.
            done({SendOutcome::Kind::sent, listed(sync_, id).value_or(info), {}});
          });
        });
      });
}

void SendToDevices::update(const SentCopyInfo& copy, std::function<void(SendOutcome)> done) {
  auto stopped = sync_.stopped().peek();
  // Sending again ends a stop. This must come before the refresh, because SentSync skips stopped
  // copies and would report back without doing anything.
  if (stopped.erase(copy.id()) > 0) sync_.set_stopped(std::move(stopped));
  sync_.refresh(copy, [this, copy, done = std::move(done)] {
    const SentCopyInfo now = listed(sync_, copy.id()).value_or(copy);
    const auto& errors = sync_.last_errors().peek();
    // A successful refresh clears the copy's entry, so one that is still here means this refresh
    // failed.
    if (auto it = errors.find(copy.id()); it != errors.end())
      return done({SendOutcome::Kind::failed, std::nullopt, it->second});
    if (now.origin_missing)
      return done({SendOutcome::Kind::failed, std::nullopt, std::string(kOriginUnread)});
    done({SendOutcome::Kind::updated, now, {}});
  });
}

void SendToDevices::resume_syncing(const SentCopyInfo& copy, std::function<void()> done) {
  auto stopped = sync_.stopped().peek();
  // Erasing an id that is not stopped is harmless: set_stopped() returns early for an unchanged
  // set.
  stopped.erase(copy.id());
  sync_.set_stopped(std::move(stopped));
  sync_.refresh(listed(sync_, copy.id()).value_or(copy), std::move(done));
}

void SendToDevices::remove(const SentCopyInfo& copy, Confirm confirm,
                           std::function<void(std::expected<bool, std::string>)> done) {
  const auto& state = sync_.state().peek();
  // The folder is deleted recursively later on, so it must lie directly in the current sent
  // folder.
  if (!state || !state->available() || !same_path(copy.folder().parent_path(), *state->folder))
    return done(std::unexpected(std::string(kOnlyInSent)));
  // Notes made on the copy are merged into the original before the question of deleting comes up.
  sync_.refresh_before_removing(copy, [this, copy, confirm = std::move(confirm),
                                       done = std::move(done)](RemovalRefresh refresh) mutable {
    // Hands `done` on by moving it, so it may be called only once, with the answer to the
    // question.
    auto erase = [this, copy, done = std::move(done)](bool go) mutable {
      if (!go) return done(false);
      in_background(
          pool_, main_, alive_,
          [folder = copy.folder()]() -> std::expected<void, std::string> {
            std::error_code error;
            // remove_all takes links away without following them.
            fs::remove_all(folder, error);
            if (error) return std::unexpected(error.message());
            return {};
          },
          [this, id = copy.id(),
           done = std::move(done)](std::expected<void, std::string> gone) mutable {
            if (!gone) return done(std::unexpected(gone.error()));
            // The id is the copy's path, so a stop left behind would also apply to a later copy at
            // the same place.
            auto stopped = sync_.stopped().peek();
            if (stopped.erase(id) > 0) sync_.set_stopped(std::move(stopped));
            sync_.reload([done = std::move(done)]() mutable { done(true); });
          });
    };
    auto question = removal_question(refresh);
    if (!question) return erase(true);
    // With nobody to ask, the answer is no: the copy stays and `done` gets false, which is not an
    // error.
    if (!confirm) return erase(false);
    confirm(*question, std::move(erase));
  });
}

}  // namespace quarnel::app::sent
