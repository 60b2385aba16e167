#pragma once
// The one gate through which a document's review sidecar is changed. The caller hands in
// a producing action (a core note operation that reads, changes and atomically replaces the
// sidecar); the writer makes its moment safe: it waits until the sidecar is on this machine
// when a cloud drive holds it, runs the action inside a coordinated write of the sidecar,
// and first folds every conflicting copy a sync tool left beside the sidecar into it with
// the core's review merge, writing the merged text and moving the merged copies to the trash.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quarnel/app/background_pool.hpp"
#include "quarnel/app/cancellation.hpp"
#include "quarnel/app/coordinated.hpp"
#include "quarnel/app/core_api.hpp"
#include "quarnel/app/executor.hpp"
#include "quarnel/app/url.hpp"
#include "quarnel/util/io_error.hpp"

namespace quarnel::app::model {

// Whether a file's contents are on this machine.
struct CloudStatus {
  enum class State { local, not_downloaded, failed };
  State state = State::local;
  std::string message;  // the cloud drive's download error, for `failed`
  static CloudStatus local() { return {}; }
};

struct SidecarFailure {
  enum class Kind {
    download,   // the sidecar could not be brought to this machine
    cancelled,  // the wait for the download was cancelled
    io,         // the coordinator, the merge's reads and writes
    core,       // the producing action's own error, unchanged
    evicted,    // inside the write only: the sidecar stopped being local
  };
  Kind kind = Kind::io;
  std::string message;
  std::optional<core_api::CoreError> core;
  std::optional<util::IoError> io;

  SidecarFailure() = default;
  SidecarFailure(util::IoError e)
      : kind(Kind::io), message(e.message), io(std::move(e)) {}  // NOLINT: implicit
  static SidecarFailure of_core(core_api::CoreError e) {
    SidecarFailure f;
    f.kind = Kind::core;
    f.message = e.message;
    f.core = std::move(e);
    return f;
  }
  static SidecarFailure of_kind(Kind kind, std::string message = {}) {
    SidecarFailure f;
    f.kind = kind;
    f.message = std::move(message);
    return f;
  }
};

// One conflicting copy of a file: where its contents are, and how to mark it resolved
// and remove it.
struct ConflictVersion {
  files::Url url;
  std::function<std::expected<void, util::IoError>()> resolve;
};
using ConflictVersionSource = std::function<std::vector<ConflictVersion>(const files::Url&)>;

class SidecarWriter {
 public:
  static constexpr std::string_view kStillDownloading =
      "It is still downloading from iCloud. Try again in a moment.";

  struct Options {
    // Empty: every file is local (Linux has no cloud placeholders of its own).
    std::function<CloudStatus(const files::Url&)> status;
    std::function<std::expected<void, std::string>(const files::Url&)> start_download;
    runtime::Duration poll_interval = std::chrono::milliseconds(500);
    runtime::Duration stall_after = std::chrono::seconds(60);
    // Consulted inside the coordinated write; empty: `status`.
    std::function<CloudStatus(const files::Url&)> status_inside_write;
    // Empty: system_conflict_versions.
    ConflictVersionSource versions;
    files::FileCoordinator* coordinator = nullptr;  // null: the immediate one
  };

  template <class T>
  struct Written {
    T value;
    int kept_conflicts = 0;
  };

  // `main`, `pool` and `core` must outlive every write.
  SidecarWriter(runtime::Executor& main, runtime::BackgroundPool& pool, core_api::CoreApi& core,
                Options options);

  // Runs `action` at most once, on the pool, while the coordinated write of the sidecar of
  // `document` (the core's review file path of it) is held. `done` runs on the main executor.
  // `cancel` is honoured only while waiting for a download.
  template <class T>
  void write(const std::string& document, std::function<core_api::CoreResult<T>()> action,
             std::function<void(std::expected<Written<T>, SidecarFailure>)> done,
             runtime::CancellationToken cancel = {}) {
    auto value = std::make_shared<std::optional<T>>();
    write_raw(
        document,
        [action = std::move(action), value]() -> std::expected<void, SidecarFailure> {
          auto r = action();
          if (!r) return std::unexpected(SidecarFailure::of_core(std::move(r.error())));
          value->emplace(std::move(*r));
          return {};
        },
        [done = std::move(done), value](std::expected<int, SidecarFailure> r) {
          if (!r) return done(std::unexpected(std::move(r.error())));
          done(Written<T>{std::move(**value), *r});
        },
        std::move(cancel));
  }

  // Folds the conflict versions of the file into it and resolves the merged ones; gives
  // how many were kept that no earlier merge of this process reported. Blocking; takes no
  // coordination of its own.
  static std::expected<int, util::IoError> merge_conflict_versions(
      core_api::CoreApi& core, const files::Url& url, const ConflictVersionSource& versions);

  struct Resolved {
    std::string text;
    std::vector<std::size_t> merged;  // positions in `conflicts`, ascending
  };
  // Merges each conflict into the running text in order; one the core refuses is skipped.
  static Resolved resolve_conflicts(core_api::CoreApi& core, std::string current,
                                    const std::vector<std::string>& conflicts);

  // The paths, in order, not reported before in this process; they count as reported now.
  static std::vector<std::string> first_reports(const std::vector<std::string>& paths);

  // The sync tools' conflict copies beside the file, oldest first; resolving one moves it
  // to the trash.
  static std::vector<ConflictVersion> system_conflict_versions(const files::Url& url);

  // A copy's text: only a regular file, never through a link, within the core's sidecar
  // limit, valid UTF-8.
  static std::expected<std::string, util::IoError> read_copy(const std::string& path);

  // write() without a value: `done` gets the number of kept conflict copies.
  using Action = std::function<std::expected<void, SidecarFailure>()>;
  using Finish = std::function<void(std::expected<int, SidecarFailure>)>;
  void write_raw(const std::string& document, Action action, Finish done,
                 runtime::CancellationToken cancel = {});

 private:
  struct Attempt;
  static void begin(const std::shared_ptr<Attempt>& attempt);
  static void wait(const std::shared_ptr<Attempt>& attempt);
  static CloudStatus check(Attempt& attempt);
  static void run_coordinated(const std::shared_ptr<Attempt>& attempt);

  runtime::Executor& main_;
  runtime::BackgroundPool& pool_;
  core_api::CoreApi& core_;
  std::shared_ptr<const Options> options_;
};

}  // namespace quarnel::app::model
