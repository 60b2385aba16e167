#pragma once
// The model of one open document: its text (through the live file that follows it), the
// state of the last render, the reading baseline and the changes since the last reading,
// the comparison with an older version and the state of its review notes. Lives on the
// main executor; slow work runs on the background pool and comes back there, checked
// against a generation token. Every asynchronous operation calls its `done` on the main
// executor when it is over; callbacks hold the model weakly, so it is always created
// through create().

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "quarnel/app/background_pool.hpp"
#include "quarnel/app/core_api.hpp"
#include "quarnel/app/document_preview.hpp"
#include "quarnel/app/executor.hpp"
#include "quarnel/app/generation.hpp"
#include "quarnel/app/live_file.hpp"
#include "quarnel/app/note_request.hpp"
#include "quarnel/app/notes_write_failure.hpp"
#include "quarnel/app/observable.hpp"
#include "quarnel/app/older_version.hpp"
#include "quarnel/app/reading_history_access.hpp"
#include "quarnel/app/sidecar_writer.hpp"
#include "quarnel/app/url.hpp"

namespace quarnel::app::settings {
class DefaultsStore;
}  // namespace quarnel::app::settings

namespace quarnel::app::model {

class DocumentModel;

using Done = std::function<void()>;

// Where the notes of a document inside a local mirror of a remote repository live, and
// what the mirror tells about it.
struct MirrorNotes {
  std::optional<std::string> notes_document;  // none: the file's place in the repository is unknown
  std::optional<core_api::RemoteSourceRecord> share_source;
  core_api::ReadAtRecord read_at;
};

// Watching the local images a page shows: `watch` replaces the set, `stop` ends it.
struct ImageWatch {
  std::function<void(const std::vector<files::Url>&)> watch;
  std::function<void()> stop;
};

// What every document model of the process shares. Each seam left empty does nothing.
struct DocumentServices {
  DocumentServices(runtime::Executor& m, runtime::BackgroundPool& p, core_api::CoreApi& c)
      : main(m), pool(p), core(c) {}
  runtime::Executor& main;
  runtime::BackgroundPool& pool;
  core_api::CoreApi& core;

  std::function<WallTime()> now = [] { return std::chrono::system_clock::now(); };
  // A new, unstarted live file; empty: LiveFile::create with the settle delays of a document.
  std::function<std::shared_ptr<docfiles::LiveFile>(const files::Url&, std::string initial_text)>
      make_live_file;
  // The granted folder covering a file, asked on behalf of a document; empty: every file is
  // covered.
  std::function<std::optional<files::Url>(const files::Url& target, const files::Url& from)>
      folder_covering;
  // The platform's document router.
  std::function<void(const files::Url&, const std::shared_ptr<DocumentPreview>&)> register_document;
  std::function<void(const DocumentPreview&)> unregister_document;
  // Read aloud: whether it reads the document of this preview; stopping it; telling it
  // the shown text changed.
  std::function<bool(const DocumentPreview&)> read_aloud_reads;
  std::function<void()> stop_read_aloud;
  std::function<void(DocumentModel&)> read_aloud_document_changed;
  // The local mirror holding a file, and making the folder of a mirrored document's notes.
  std::function<std::optional<MirrorNotes>(const files::Url&)> mirror_containing;
  std::function<std::expected<void, util::IoError>(const std::string& notes_path)>
      prepare_remote_notes;
  // Reload of a document kept from elsewhere (a web document, downloaded again): true when
  // it took the reload, whose new text then arrives as any change of the file; false reads
  // the disk.
  std::function<bool(const files::Url&)> reload_elsewhere;
  // A watcher of page images whose change action is given; empty: the standard ImageWatcher.
  std::function<ImageWatch(std::function<void(std::vector<std::string>)> changed)> make_image_watch;
  // The sidecar writer's settings; the default has every file local.
  SidecarWriter::Options sidecar;
};

class DocumentModel : public std::enable_shared_from_this<DocumentModel> {
 public:
  // The result of one background render.
  struct RenderOutcome {
    core_api::RenderResult result;
    std::vector<core_api::BlockChange> diff;  // against the previous render
    std::vector<core_api::ChangeDescription>
        described;  // against the compared version or the baseline
    std::optional<std::vector<core_api::ComparedChange>> comparison;
    // Computed with the rest off the main executor: the blocks changed since the last
    // reading, or the core's failure to tell them.
    std::optional<core_api::CoreResult<std::vector<core_api::BlockChange>>> unread;
  };
  struct Frozen {
    std::string text;
    std::int64_t revision = 0;
  };
  struct Unread {
    std::vector<core_api::BlockChange> changes;
    WallTime since;
  };
  struct LastRead {
    std::string text;
    WallTime viewed_at;
  };
  struct Baseline {
    std::vector<core_api::Block> blocks;
    WallTime since;
    bool last_read = false;
    bool marked_read = false;
  };
  struct ComparedRender {
    std::vector<core_api::Block> blocks;
    std::string html;
  };
  struct UnsavedNote {
    NoteRequest request;
    core_api::NoteAction action = core_api::NoteAction::note;
    std::string note;
  };
  using RenderFunction = std::function<core_api::CoreResult<core_api::RenderResult>(
      const std::string&, const std::optional<std::string>&)>;
  using NotesReader = std::function<core_api::CoreResult<core_api::ReviewNotes>(
      const std::string& document, const std::string& markdown)>;
  using CommitProvider = std::function<std::optional<std::string>(const std::string& path)>;

  // Reads, watches and renders nothing: following starts the live files, the view runs
  // the first render. `history` may be null (no readings loaded or recorded); the
  // services, the history and the defaults must outlive the model.
  static std::shared_ptr<DocumentModel> create(DocumentServices& services, std::string text,
                                               std::optional<files::Url> file_url,
                                               std::shared_ptr<DocumentPreview> controller,
                                               ReadingHistoryAccess* history,
                                               settings::DefaultsStore& defaults);
  ~DocumentModel();
  DocumentModel(const DocumentModel&) = delete;
  DocumentModel& operator=(const DocumentModel&) = delete;

  // Ends watching and detaches the controller; a render in flight still publishes.
  void close();

  const std::shared_ptr<DocumentPreview>& controller() const { return controller_; }

  // --- computed ---
  std::string text() const;
  std::string shown_text() const;
  bool is_missing() const;
  std::int64_t updates_waiting() const;
  // The folder of the document; none without a file.
  std::optional<files::Url> document_folder() const;

  // --- observed state ---
  const runtime::Observable<std::optional<files::Url>>& file_url() const { return file_url_; }
  const runtime::Observable<std::shared_ptr<docfiles::LiveFile>>& live() const { return live_; }
  const runtime::Observable<std::shared_ptr<docfiles::LiveFile>>& notes_file() const {
    return notes_file_;
  }
  const runtime::Observable<std::optional<Frozen>, runtime::Notify::always>& frozen() const {
    return frozen_;
  }
  const runtime::Observable<std::optional<std::string>>& html() const { return html_; }
  const runtime::Observable<std::optional<std::string>>& failure() const { return failure_; }
  const runtime::Observable<std::vector<core_api::OutlineEntry>>& outline() const {
    return outline_;
  }
  const runtime::Observable<std::uint64_t>& words() const { return words_; }
  const runtime::Observable<bool>& has_local_images() const { return has_local_images_; }
  // The first local image of the page that is a regular file no granted folder covers, as
  // of the last rendering (its folder may have been granted since).
  const runtime::Observable<std::optional<files::Url>>& image_outside() const {
    return image_outside_;
  }
  const runtime::Observable<std::vector<core_api::BlockChange>>& changes() const {
    return changes_;
  }
  const runtime::Observable<std::optional<Unread>, runtime::Notify::always>& unread() const {
    return unread_;
  }
  const runtime::Observable<std::optional<core_api::DocumentStatus>>& status() const {
    return status_;
  }
  const runtime::Observable<std::optional<OlderVersion>>& compared_version() const {
    return compared_version_;
  }
  const runtime::Observable<std::optional<LastRead>, runtime::Notify::always>& last_read_on_open()
      const {
    return last_read_on_open_;
  }
  const runtime::Observable<std::map<std::string, std::shared_ptr<docfiles::LiveFile>>>&
  data_files() const {
    return data_files_;
  }
  const runtime::Observable<bool>& needs_write_access() const { return needs_write_access_; }
  const runtime::Observable<std::optional<UnsavedNote>, runtime::Notify::always>& unsaved_note()
      const {
    return unsaved_note_;
  }
  const runtime::Observable<std::optional<std::string>>& note_save_error() const {
    return note_save_error_;
  }
  const runtime::Observable<std::optional<std::string>>& notes_notice() const {
    return notes_notice_;
  }
  const runtime::Observable<std::optional<std::string>>& gitignore_root() const {
    return gitignore_root_;
  }
  const runtime::Observable<std::optional<std::string>>& gitignore_error() const {
    return gitignore_error_;
  }
  // For tests and the views that show what is measured.
  const std::optional<Baseline>& baseline() const { return baseline_.peek(); }
  const std::optional<ComparedRender>& compared_render() const { return compared_render_.peek(); }
  const std::optional<std::vector<core_api::Block>>& previous_blocks() const {
    return previous_blocks_.peek();
  }
  runtime::Generation::Token current_render() const {
    return runtime::Generation::Token{render_generation_.value()};
  }

  // --- replaceable work (called off the main executor) ---
  RenderFunction render_markdown;
  NotesReader read_notes;
  CommitProvider last_change_provider;
  CommitProvider head_provider;

  // --- render cycle ---
  void render(Done done = {});
  void set_presenting(bool presenting);
  void show_waiting_updates();
  void refresh_status(Done done = {});

  // --- reading baseline ---
  // Marks the document read now; nothing before the first page was published.
  void reset_baseline();

  // --- comparison ---
  void set_compared(std::optional<OlderVersion> version, Done done = {});

  // --- review notes ---
  void load_notes(Done done = {});
  std::optional<std::string> notes_document(const files::Url& url) const;
  template <class T>
  using WriteDone = std::function<void(std::expected<T, NotesWriteFailure>)>;
  template <class T>
  void write_notes(std::function<core_api::CoreResult<T>(const std::string& document)> change,
                   WriteDone<T> done);
  void change_note(NoteChange change, std::function<void(std::optional<NoteChangeError>)> done);
  void save_note(NoteRequest request, core_api::NoteAction action, std::string note,
                 std::function<void(bool)> done = {});
  void access_granted(Done done = {});
  void drop_unsaved_note();
  void accept_gitignore_offer(std::optional<std::string> root);
  // "Not Now": the root stays recorded as offered; nothing is written.
  void dismiss_gitignore_offer() { gitignore_root_.set(std::nullopt); }
  void clear_gitignore_error() { gitignore_error_.set(std::nullopt); }
  // Their alerts were dismissed.
  void clear_note_save_error() { note_save_error_.set(std::nullopt); }
  void clear_notes_notice() { notes_notice_.set(std::nullopt); }
  void report_kept_conflicts(int count);
  static bool is_access_refusal(const NotesWriteFailure& failure) {
    return failure.kind == NotesWriteFailure::Kind::needs_access;
  }
  // The text of the notice about kept conflict copies.
  static std::string kept_conflicts_notice();

  // --- checks ---
  void check_issues(std::string markdown, runtime::Generation::Token token, Done done = {});
  void add_issue_notes(std::vector<core_api::CheckIssue> issues,
                       std::function<void(std::optional<std::uint32_t>)> done = {});

  // --- following the file ---
  void follow(std::optional<files::Url> url, Done done = {});
  void reload_from_disk(Done done = {});
  void read_commit(const files::Url& url, std::function<void(std::optional<std::string>)> done);

 private:
  DocumentModel(DocumentServices& services, std::string text, std::optional<files::Url> file_url,
                std::shared_ptr<DocumentPreview> controller, ReadingHistoryAccess* history,
                settings::DefaultsStore& defaults);
  void install_instruction_writer();
  std::optional<std::string> document_path() const;

  struct ComparedPair {
    OlderVersion version;
    ComparedRender render;
  };
  struct RenderJob;
  void finish_render(std::shared_ptr<RenderJob> job, core_api::CoreResult<RenderOutcome> outcome);
  void render_failed(std::shared_ptr<RenderJob> job, const core_api::CoreError& error);
  void publish_page(const RenderOutcome& outcome, const std::optional<ComparedPair>& older);

  void set_baseline_if_needed(const core_api::RenderResult& result,
                              const std::optional<LastReading>& last);
  void publish_change_list(const std::vector<core_api::ChangeDescription>& described,
                           const std::optional<OlderVersion>& compared);
  core_api::CoreResult<void> mark_unread(const RenderOutcome& outcome,
                                         const std::optional<LastReading>& last);
  void record_reading(std::string text, std::vector<core_api::Block> blocks);
  void fetch_commits_since(const std::optional<std::string>& commit,
                           const std::optional<std::string>& path);

  void write_notes_erased(
      std::function<std::expected<void, SidecarFailure>(const std::string&)> change,
      std::function<void(std::expected<void, NotesWriteFailure>)> done);
  NotesWriteFailure map_write_failure(const SidecarFailure& failure);
  void offer_gitignore(std::string document, Done done);
  std::optional<core_api::ReadAtRecord> read_at() const;

  void watch_chart_data(const std::vector<core_api::Reference>& references);
  void watch_images(const std::vector<core_api::Reference>& references);
  // The files the references name that a granted folder covers; `first_refused` gets the
  // first one that exists as a regular file but is not covered.
  std::vector<files::Url> local_files(const std::vector<core_api::Reference>& references,
                                      core_api::ReferenceKind kind,
                                      std::optional<files::Url>* first_refused = nullptr) const;
  std::shared_ptr<docfiles::LiveFile> make_live_file(const files::Url& url,
                                                     std::string initial_text);

  DocumentServices& services_;
  std::shared_ptr<DocumentPreview> controller_;
  std::string initial_text_;
  ReadingHistoryAccess* history_;
  settings::DefaultsStore& defaults_;
  SidecarWriter sidecar_writer_;

  runtime::Observable<std::optional<files::Url>> file_url_;
  runtime::Observable<std::shared_ptr<docfiles::LiveFile>> live_;
  runtime::Observable<std::shared_ptr<docfiles::LiveFile>> notes_file_;
  runtime::Observable<std::optional<Frozen>, runtime::Notify::always> frozen_;
  runtime::Observable<std::optional<std::string>> html_;
  runtime::Observable<std::optional<std::string>> failure_;
  runtime::Observable<std::vector<core_api::OutlineEntry>> outline_;
  runtime::Observable<std::uint64_t> words_{0};
  runtime::Observable<bool> has_local_images_{false};
  runtime::Observable<std::optional<files::Url>> image_outside_;
  runtime::Observable<std::vector<core_api::BlockChange>> changes_;
  runtime::Observable<std::optional<Unread>, runtime::Notify::always> unread_;
  runtime::Observable<std::optional<core_api::DocumentStatus>> status_;
  runtime::Observable<std::optional<OlderVersion>> compared_version_;
  runtime::Observable<std::optional<ComparedRender>, runtime::Notify::always> compared_render_;
  runtime::Observable<std::optional<LastRead>, runtime::Notify::always> last_read_on_open_;
  runtime::Observable<std::optional<std::vector<core_api::Block>>> previous_blocks_;
  runtime::Observable<std::optional<Baseline>, runtime::Notify::always> baseline_;
  runtime::Generation render_generation_;
  runtime::Observable<std::map<std::string, std::shared_ptr<docfiles::LiveFile>>> data_files_;
  std::optional<ImageWatch> images_;
  runtime::Observable<bool> needs_write_access_{false};
  runtime::Observable<std::optional<UnsavedNote>, runtime::Notify::always> unsaved_note_;
  runtime::Observable<std::optional<std::string>> note_save_error_;
  runtime::Observable<std::optional<std::string>> notes_notice_;
  runtime::Observable<std::optional<std::string>> gitignore_root_;
  runtime::Observable<std::optional<std::string>> gitignore_error_;
  std::uint64_t notes_generation_ = 0;
  struct CommitCache {
    std::string head;
    std::optional<std::string> commit;
  };
  std::optional<CommitCache> commit_cache_;
  struct RecordChain;
  std::shared_ptr<RecordChain> records_;
};

template <class T>
void DocumentModel::write_notes(
    std::function<core_api::CoreResult<T>(const std::string& document)> change, WriteDone<T> done) {
  if constexpr (std::is_void_v<T>) {
    write_notes_erased(
        [change = std::move(change)](
            const std::string& document) -> std::expected<void, SidecarFailure> {
          if (auto r = change(document); !r)
            return std::unexpected(SidecarFailure::of_core(std::move(r.error())));
          return {};
        },
        std::move(done));
  } else {
    auto value = std::make_shared<std::optional<T>>();
    write_notes_erased(
        [change = std::move(change),
         value](const std::string& document) -> std::expected<void, SidecarFailure> {
          auto r = change(document);
          if (!r) return std::unexpected(SidecarFailure::of_core(std::move(r.error())));
          value->emplace(std::move(*r));
          return {};
        },
        [done = std::move(done), value](std::expected<void, NotesWriteFailure> r) {
          if (!done) return;
          if (!r) return done(std::unexpected(std::move(r.error())));
          done(std::move(**value));
        });
  }
}

}  // namespace quarnel::app::model
