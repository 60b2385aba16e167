// The document model's side of review notes: loading them for the preview, writing new
// notes and changes through the sidecar writer, the permission road and the ignore-rule offer.

#include <filesystem>
#include <set>

#include "quarnel/app/defaults_keys.hpp"
#include "quarnel/app/defaults_store.hpp"
#include "quarnel/app/document_model.hpp"
#include "quarnel/app/log.hpp"

namespace quarnel::app::model {
namespace {

// Put before the id of each note read from the repository's own sidecar, so "n1" is shown as
// "repository:n1". The two sets of notes can then share a list without their ids colliding, and
// change_note() can tell which ones it must refuse.
constexpr std::string_view kRepositoryPrefix = "repository:";
// The Linux counterpart of the file manager the notice names.
constexpr std::string_view kFileManager = "Files";
constexpr std::string_view kNeedsFolderAccess =
    "Saving notes here needs access to the document's folder.";

}  // namespace

std::string DocumentModel::kept_conflicts_notice() {
  return fmt::format(
      "A conflicting copy of the notes couldn't be read and was kept; open the notes file in {} to check.",
      kFileManager);
}

// Gives the document path that notes are filed under: the file's own path for an ordinary file,
// the one named by the mirror for a mirrored file. With nullopt, load_notes() skips the reader's
// own notes and write_notes_erased() answers unavailable.
std::optional<std::string> DocumentModel::notes_document(const files::Url& url) const {
  if (!controller_->is_in_remote_mirror(url)) return url.path();
  if (!services_.mirror_containing) return std::nullopt;
  auto mirror = services_.mirror_containing(url);
  if (!mirror) return std::nullopt;
  return mirror->notes_document;
}

// Reads the notes on the pool and shows them on the main executor. A mirrored file can have two
// sets, the reader's own and the one that came with the repository, which end up in one list. When
// given, done runs on every path, even if the result is dropped, so callers can chain further
// steps on it.
void DocumentModel::load_notes(Done done) {
  const auto& url = file_url_.peek();
  if (!url) {
    if (done) done();
    return;
  }
  const std::string path = url->path();
  const auto notes_path = notes_document(*url);
  std::string text = shown_text();
  std::optional<std::string> repository_path;
  // The repository's sidecar is read separately only if the reader's own notes are filed
  // elsewhere. With equal paths the same notes would be read twice and listed twice.
  if (controller_->is_in_remote_mirror(*url) && (!notes_path || *notes_path != path))
    repository_path = path;
  // Each load takes a new number, and a result is shown only while its number is still the latest.
  // If load 5 finishes after load 6 has started, its notes are thrown away.
  const std::uint64_t generation = ++notes_generation_;

  struct Read {
    std::optional<core_api::ReviewNotes> own;
    std::optional<core_api::ReviewNotes> repository;
    std::optional<std::string> update_message;
  };
  // The job captures the core's address and copies of the inputs, not the model, which may change
  // or be destroyed while the pool works. The core itself must outlive the job.
  core_api::CoreApi* core = &services_.core;
  NotesReader reader = read_notes;
  auto work = [core, reader, notes_path, repository_path, text]() {
    Read r;
    // A failed read counts as no notes, so one unreadable set does not hide the other. Only
    // needs_update leaves a message, and the first one stays: the reader's own notes are read
    // first, so theirs wins.
    auto take = [&](const std::string& document) -> std::optional<core_api::ReviewNotes> {
      auto notes = reader(document, text);
      if (notes) return std::move(*notes);
      if (notes.error().kind == core_api::CoreErrorKind::needs_update && !r.update_message)
        r.update_message = notes.error().message;
      return std::nullopt;
    };
    if (notes_path) r.own = take(*notes_path);
    if (repository_path) {
      std::error_code ec;
      // The error_code overload makes a file system error count as "no such file" instead of
      // throwing on the pool.
      if (std::filesystem::exists(core->review_file_path(*repository_path), ec))
        r.repository = take(*repository_path);
    }
    return r;
  };
  std::weak_ptr<DocumentModel> weak = weak_from_this();
  runtime::run_in_background(
      services_.pool, runtime::Priority::user_initiated, services_.main, std::move(work),
      [weak, generation, path, notes_path, text, url = *url, done = std::move(done)](Read r) {
        auto self = weak.lock();
        // An overtaken load must not touch the preview, yet its caller may be waiting, as
        // change_note() and save_note() do, so done is still called.
        if (!self || self->notes_generation_ != generation) {
          if (done) done();
          return;
        }
        DocumentPreview& c = *self->controller_;
        std::optional<core_api::RemoteSourceRecord> share;
        if (self->services_.mirror_containing)
          if (auto mirror = self->services_.mirror_containing(url)) share = mirror->share_source;
        // show() stands first in the condition so that it runs even when no read-aloud callback is
        // set.
        if (c.show(ShownDocument{path, notes_path, text, std::move(share), r.update_message}) &&
            self->services_.read_aloud_document_changed)
          self->services_.read_aloud_document_changed(*self);
        const std::string loaded = r.own ? r.own->instruction : std::string();
        // A reload must not overwrite an instruction the reader is editing, so the field changes
        // only if the stored text is news. With "a" saved and "b" being written, loading "a" or
        // "b" leaves everything alone, while loading "c" replaces both the saved and the shown
        // text.
        if (loaded != c.saved_instruction() &&
            (!c.instruction_in_flight() || *c.instruction_in_flight() != loaded)) {
          c.set_saved_instruction(loaded);
          c.set_instruction(loaded);
        }
        // The reader's own notes come first and the repository's follow. When there are no own
        // notes the list starts empty, so notes of an earlier load do not linger.
        std::vector<core_api::Note> shown =
            r.own ? std::move(r.own->notes) : std::vector<core_api::Note>{};
        std::set<std::string> repository_ids;
        if (r.repository) {
          for (auto& note : r.repository->notes) {
            note.id = std::string(kRepositoryPrefix) + note.id;
            repository_ids.insert(note.id);
            shown.push_back(std::move(note));
          }
        }
        // The ids go in before the notes, so the controller can already tell which ones belong to
        // the repository when the list arrives.
        c.set_repository_note_ids(std::move(repository_ids));
        c.show_notes(std::move(shown));
        if (done) done();
      });
}

// Sorts a sidecar failure into the kinds that callers act on. Only failed carries a text. A
// needs_update failure is reported through the controller's own notice instead, and an earlier
// dismissal is taken back so that the notice appears again.
NotesWriteFailure DocumentModel::map_write_failure(const SidecarFailure& failure) {
  using K = NotesWriteFailure::Kind;
  if (failure.kind == SidecarFailure::Kind::cancelled) return {K::cancelled, {}};
  if (failure.core && failure.core->kind == core_api::CoreErrorKind::needs_update) {
    controller_->set_update_needed(failure.core->message);
    if (controller_->update_needed_dismissed()) controller_->set_update_needed_dismissed(false);
    return {K::needs_update, {}};
  }
  // Inside a granted folder a refusal by the system (a read-only mount) is a plain failure:
  // granting the folder again cannot help.
  runtime::log::notes.error("the notes were not saved: {}", failure.message);
  return {K::failed, failure.message};
}

// The shared path of note writes: find the notes document, prepare the mirror or check the folder
// grant, then queue the change with the sidecar writer. Refusals call done before this method
// returns, whereas a queued write reports later, so callers must cope with both.
void DocumentModel::write_notes_erased(
    std::function<std::expected<void, SidecarFailure>(const std::string&)> change,
    std::function<void(std::expected<void, NotesWriteFailure>)> done) {
  auto finish = [done = std::move(done)](std::expected<void, NotesWriteFailure> r) {
    if (done) done(std::move(r));
  };
  const auto& url = file_url_.peek();
  const auto notes_path = url ? notes_document(*url) : std::nullopt;
  if (!url || !notes_path)
    return finish(std::unexpected(NotesWriteFailure{NotesWriteFailure::Kind::unavailable, {}}));
  const bool mirrored = controller_->is_in_remote_mirror(*url);
  // The folder rule is not asked for a mirrored file, whose notes go where the mirror says. That
  // place is prepared first when a hook is set, and a failure there ends the write before the
  // writer sees it.
  if (mirrored) {
    if (services_.prepare_remote_notes) {
      if (auto prepared = services_.prepare_remote_notes(*notes_path); !prepared)
        return finish(std::unexpected(map_write_failure(SidecarFailure(prepared.error()))));
    }
  } else if (services_.folder_covering) {
    // Notes are written only inside the folders the reader granted: the app's own rule,
    // asked before anything is touched.
    const files::Url sidecar = files::Url::file(services_.core.review_file_path(*notes_path));
    // The question is about the folder that holds the sidecar, since that is where the file is
    // written; the document's address goes along as the second argument.
    if (!services_.folder_covering(sidecar.deleting_last_component(), *url))
      return finish(std::unexpected(NotesWriteFailure{NotesWriteFailure::Kind::needs_access,
                                                      std::string(kNeedsFolderAccess)}));
  }
  std::weak_ptr<DocumentModel> weak = weak_from_this();
  const std::string document = *notes_path;
  sidecar_writer_.write_raw(
      document, [change = std::move(change), document] { return change(document); },
      [weak, finish = std::move(finish)](std::expected<int, SidecarFailure> r) {
        auto self = weak.lock();
        // With the model gone there is no notice or update flag left to set, but the caller still
        // learns whether the write succeeded.
        if (!self) {
          if (!r)
            return finish(std::unexpected(
                NotesWriteFailure{NotesWriteFailure::Kind::failed, r.error().message}));
          return finish({});
        }
        if (!r) return finish(std::unexpected(self->map_write_failure(r.error())));
        // On success the writer returns how many conflicting copies it kept. Zero is the normal
        // case and shows nothing.
        self->report_kept_conflicts(*r);
        finish({});
      });
}

// Accepts, reopens or removes one of the reader's notes, then reloads the list. An empty result
// means that there is no error to show, not that the change was made: a cancelled write, a needed
// update and a file without a notes document end that way too.
void DocumentModel::change_note(NoteChange change,
                                std::function<void(std::optional<NoteChangeError>)> done) {
  auto finish = [done = std::move(done)](std::optional<NoteChangeError> e) {
    if (done) done(std::move(e));
  };
  // Notes from the repository are shown but not changed here. The true flag marks this refusal, as
  // opposed to a write that failed.
  if (controller_->repository_note_ids().contains(change.id))
    return finish(NoteChangeError{true, {}});
  const auto& url = file_url_.peek();
  if (!url || !notes_document(*url)) return finish(std::nullopt);
  core_api::CoreApi* core = &services_.core;
  std::weak_ptr<DocumentModel> weak = weak_from_this();
  write_notes<void>(
      [core, change](const std::string& document) -> core_api::CoreResult<void> {
        switch (change.kind) {
          case NoteChange::Kind::accept:
            return core->accept_note(document, change.id);
          case NoteChange::Kind::reopen:
            return core->reopen_note(document, change.id, change.note);
          case NoteChange::Kind::remove:
            return core->delete_note(document, change.id);
        }
        return {};
      },
      [weak, finish = std::move(finish)](std::expected<void, NotesWriteFailure> r) mutable {
        std::optional<NoteChangeError> error;
        // These two kinds are left out because a cancelled write needs no message and a needed
        // update has already raised its notice in map_write_failure().
        if (!r && r.error().kind != NotesWriteFailure::Kind::cancelled &&
            r.error().kind != NotesWriteFailure::Kind::needs_update)
          error = NoteChangeError{false, r.error()};
        auto self = weak.lock();
        if (!self) return finish(std::move(error));
        // The reload follows a failed write as well, so the list shows what is stored. The caller
        // hears the outcome only once that load has ended.
        self->load_notes([finish = std::move(finish), error = std::move(error)] { finish(error); });
      });
}

// Gives the mirror's record of what was read, which save_note() hands to the core along with the
// note. An ordinary file has none.
std::optional<core_api::ReadAtRecord> DocumentModel::read_at() const {
  const auto& url = file_url_.peek();
  if (!url || !controller_->is_in_remote_mirror(*url) || !services_.mirror_containing)
    return std::nullopt;
  auto mirror = services_.mirror_containing(*url);
  if (!mirror) return std::nullopt;
  return mirror->read_at;
}

void DocumentModel::save_note(NoteRequest request, core_api::NoteAction action, std::string note,
                              std::function<void(bool)> done) {
  auto finish = [done = std::move(done)](bool saved) {
    if (done) done(saved);
  };
  if (!file_url_.peek()) return finish(false);
  core_api::CoreApi* core = &services_.core;
  // The shown text and the read-at record are taken now, before the write is queued, so the quote
  // and line numbers are matched with the text the reader was looking at even if the document
  // changes meanwhile.
  auto write = [core, text = shown_text(), request, action, note,
                at = read_at()](const std::string& document) {
    return core->annotate(document, text, request.kind, action, note, request.quote,
                          request.start_line, request.end_line, at);
  };
  std::weak_ptr<DocumentModel> weak = weak_from_this();
  write_notes<std::string>(std::move(write),
                           [weak, request, action, note, finish = std::move(finish)](
                               std::expected<std::string, NotesWriteFailure> r) {
                             auto self = weak.lock();
                             if (!self) return finish(r.has_value());
                             if (!r) {
                               using K = NotesWriteFailure::Kind;
                               if (r.error().kind == K::failed)
                                 self->note_save_error_.set(r.error().message);
                               // The note is kept whole so that access_granted() can save it again
                               // without the reader typing it twice. A plain failure sets the
                               // error text instead and keeps nothing here.
                               if (r.error().kind == K::needs_access) {
                                 self->unsaved_note_.set(UnsavedNote{request, action, note});
                                 self->needs_write_access_.set(true);
                               }
                               return finish(false);
                             }
                             self->needs_write_access_.set(false);
                             self->unsaved_note_.set(std::nullopt);
                             // The ignore-rule offer waits for the reload, and done waits for
                             // both. The note is already stored by now, so each way out reports
                             // true, even if the model disappears in between.
                             self->load_notes([weak, finish] {
                               auto model = weak.lock();
                               if (!model) return finish(true);
                               const auto& url = model->file_url_.peek();
                               auto notes = url ? model->notes_document(*url) : std::nullopt;
                               if (!notes) return finish(true);
                               model->offer_gitignore(*notes, [finish] { finish(true); });
                             });
                           });
}

void DocumentModel::access_granted(Done done) {
  if (controller_->page_loaded()) controller_->reload_images();
  const auto& unsaved = unsaved_note_.peek();
  if (!unsaved) {
    if (done) done();
    return;
  }
  // A copy is needed because save_note() may clear or replace unsaved_note_, which the reference
  // above points into. The retry passes through the usual checks, and done is called whether or
  // not it succeeds.
  UnsavedNote note = *unsaved;
  save_note(std::move(note.request), note.action, std::move(note.note),
            [done = std::move(done)](bool) {
              if (done) done();
            });
}

void DocumentModel::drop_unsaved_note() {
  needs_write_access_.set(false);
  unsaved_note_.set(std::nullopt);
}

// Offers to add an ignore rule for the notes, at most once per root. The core names the root on
// the pool, and nullopt means there is nothing to offer.
void DocumentModel::offer_gitignore(std::string document, Done done) {
  core_api::CoreApi* core = &services_.core;
  std::weak_ptr<DocumentModel> weak = weak_from_this();
  runtime::run_in_background(
      services_.pool, runtime::Priority::utility, services_.main,
      [core, document] { return core->gitignore_suggestion(document); },
      [weak, done = std::move(done)](std::optional<std::string> root) {
        auto self = weak.lock();
        if (self && root) {
          auto offered = self->defaults_.strings(settings::defaults::key::gitignore_offered)
                             .value_or(std::vector<std::string>{});
          if (std::find(offered.begin(), offered.end(), *root) == offered.end()) {
            // The root is recorded as the offer is made, not when it is answered, so ignoring or
            // declining it also counts and later notes do not raise it again.
            offered.push_back(*root);
            self->defaults_.set_strings(settings::defaults::key::gitignore_offered, offered);
            self->gitignore_root_.set(*root);
          }
        }
        if (done) done();
      });
}

// A root passed in wins over the one on offer. The offer is closed in every case, so after a
// failure only the error text remains.
void DocumentModel::accept_gitignore_offer(std::optional<std::string> root) {
  const auto chosen = root ? root : gitignore_root_.peek();
  if (chosen) {
    if (auto added = services_.core.add_review_gitignore(*chosen); !added)
      gitignore_error_.set(added.error().message);
  }
  gitignore_root_.set(std::nullopt);
}

void DocumentModel::report_kept_conflicts(int count) {
  if (count < 1) return;
  notes_notice_.set(kept_conflicts_notice());
}

}  // namespace quarnel::app::model
