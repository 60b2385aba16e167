/*
 * Builds the model of one open document and answers what its text, folder and state are. The text
 * comes from a live file when there is one, else from the text given at creation, and a frozen
 * copy takes precedence for what is shown. Work on the document goes through replaceable functions
 * that call the core by default. Creation links the model and its preview to each other, and close
 * stops the watched files before detaching the preview.
 */
#include "quarnel/app/document_model.hpp"

#include "quarnel/app/defaults_store.hpp"

namespace quarnel::app::model {

// Linking is done here and not in the constructor because weak_from_this yields nothing until a
// shared_ptr owns the model.
std::shared_ptr<DocumentModel> DocumentModel::create(DocumentServices& services, std::string text,
                                                     std::optional<files::Url> file_url,
                                                     std::shared_ptr<DocumentPreview> controller,
                                                     ReadingHistoryAccess* history,
                                                     settings::DefaultsStore& defaults) {
  std::shared_ptr<DocumentModel> model(new DocumentModel(
      services, std::move(text), std::move(file_url), std::move(controller), history, defaults));
  model->controller_->set_document_model(model);
  model->install_instruction_writer();
  return model;
}

DocumentModel::DocumentModel(DocumentServices& services, std::string text,
                             std::optional<files::Url> file_url,
                             std::shared_ptr<DocumentPreview> controller,
                             ReadingHistoryAccess* history, settings::DefaultsStore& defaults)
    : services_(services),
      controller_(std::move(controller)),
      initial_text_(std::move(text)),
      history_(history),
      defaults_(defaults),
      sidecar_writer_(services.main, services.pool, services.core, services.sidecar),
      file_url_(std::move(file_url)) {
  // The functions below capture the core and not the model, so a copy handed to a background task
  // does not depend on the model's lifetime. The core itself must outlive those tasks.
  core_api::CoreApi& core = services_.core;
  render_markdown = [&core](const std::string& markdown,
                            const std::optional<std::string>& document) {
    return core.render(markdown, document);
  };
  read_notes = [&core](const std::string& document, const std::string& markdown) {
    return core.review_notes(document, markdown);
  };
  // A failed lookup and a file without a last change both end as no value if the core reports no
  // commit for them.
  last_change_provider = [&core](const std::string& path) -> std::optional<std::string> {
    auto commit = core.git_last_change(path);
    if (!commit) return std::nullopt;
    return commit->id;
  };
  head_provider = [&core](const std::string& path) { return core.git_head_commit(path); };
}

DocumentModel::~DocumentModel() = default;

void DocumentModel::install_instruction_writer() {
  // The model owns the controller, so a strong reference in the controller's callback would keep
  // both alive for good. Once the model is gone, the callback answers false.
  std::weak_ptr<DocumentModel> weak = weak_from_this();
  controller_->set_write_instruction(
      [weak](std::string instruction, std::function<void(bool)> done) {
        auto self = weak.lock();
        if (!self) return done(false);
        core_api::CoreApi& core = self->services_.core;
        self->write_notes<void>(
            [&core, instruction = std::move(instruction)](const std::string& document) {
              return core.set_review_instruction(document, instruction);
            },
            [done = std::move(done)](std::expected<void, NotesWriteFailure> r) {
              done(r.has_value());
            });
      });
}

// Reads through get() are tracked, so an observer that calls this is asked again when the live
// file appears or its text changes. The peek() used elsewhere does not subscribe.
std::string DocumentModel::text() const {
  const auto& live = live_.get();
  return live ? live->text().get() : initial_text_;
}

std::string DocumentModel::shown_text() const {
  const auto& frozen = frozen_.get();
  return frozen ? frozen->text : text();
}

bool DocumentModel::is_missing() const {
  const auto& live = live_.get();
  return live ? live->is_missing().get() : false;
}

// Counts the revisions since the text was frozen: frozen at 5 with the live file now at 8 gives 3.
// Without a frozen text the newest text is on show and nothing waits.
std::int64_t DocumentModel::updates_waiting() const {
  const auto& frozen = frozen_.get();
  if (!frozen) return 0;
  const auto& live = live_.get();
  return (live ? live->revision().get() : 0) - frozen->revision;
}

std::optional<files::Url> DocumentModel::document_folder() const {
  const auto& url = file_url_.get();
  if (!url) return std::nullopt;
  return url->deleting_last_component();
}

// Unlike document_folder, this reads without tracking, so an observer calling it is not asked
// again when the file changes.
std::optional<std::string> DocumentModel::document_path() const {
  const auto& url = file_url_.peek();
  if (!url) return std::nullopt;
  return url->path();
}

std::shared_ptr<docfiles::LiveFile> DocumentModel::make_live_file(const files::Url& url,
                                                                  std::string initial_text) {
  // A maker supplied by the services replaces the default entirely, so the timings below do not
  // reach its files.
  if (services_.make_live_file) return services_.make_live_file(url, std::move(initial_text));
  docfiles::LiveFile::Options options;
  options.base_delay = std::chrono::milliseconds(150);
  options.max_wait = std::chrono::seconds(2);
  options.poll_interval = std::chrono::seconds(3);
  return docfiles::LiveFile::create(services_.main, services_.pool, url, std::move(initial_text),
                                    options);
}

void DocumentModel::close() {
  // Works on a copy of the map, which is emptied once each file has been stopped.
  auto files = data_files_.peek();
  for (auto& [path, file] : files) file->stop();
  data_files_.set({});
  if (images_ && images_->stop) images_->stop();
  // Reading aloud is stopped only if it is reading this document, so closing one window does not
  // silence another.
  if (services_.read_aloud_reads && services_.read_aloud_reads(*controller_) &&
      services_.stop_read_aloud)
    services_.stop_read_aloud();
  if (const auto& live = live_.peek()) live->stop();
  if (const auto& notes = notes_file_.peek()) notes->stop();
  if (services_.unregister_document) services_.unregister_document(*controller_);
  // Detached last, because the calls above still pass the controller to the services.
  controller_->detach();
}

}  // namespace quarnel::app::model
