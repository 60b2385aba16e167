/*
 * Prepares an export and runs it on a thread with a chosen stack size. Job::checked() applies the
 * policy for dirty documents before it works out folder and dialect, and fill() completes the
 * settings with title, note count and date. run_on_export_stack() waits for its thread, so callers
 * see an ordinary blocking call, exceptions included.
 */
#include "quarnel/export/job.hpp"

#include <pthread.h>

#include <exception>
#include <mutex>

#include "quarnel/util/utf8.hpp"
#include "quarnel/site/dialect_for.hpp"

namespace quarnel::exports {

std::expected<Job, ExportError> Job::checked(const ExportOptions& options) {
  const auto& provenance = options.settings.provenance;
  if (provenance && provenance->dirty &&
      options.settings.dirty_policy() == settings::DirtyPolicy::Refuse)
    return std::unexpected(ExportError::refused(std::string(settings::kRefusal)));
  Job job;
  // The job only points at the caller's options, which must outlive it.
  job.options = &options;
  if (options.document && options.document->has_parent_path())
    job.folder = options.document->parent_path();
  job.dialect = dialect_for(options.document);
  return job;
}

structure::dialect::Dialect Job::dialect_for(const std::optional<std::filesystem::path>& document) {
  return document ? site::dialect_for(*document) : structure::dialect::Dialect{};
}

FilledJob fill(const ExportOptions& options, const std::optional<std::string>& title,
               bool notes_written, unsigned note_count) {
  FilledJob filled;
  // Options without a single value get a default resolution here, so what follows has settings to
  // work with.
  filled.settings =
      options.settings.values.empty()
          ? settings::resolve_with_user(std::nullopt, "", std::nullopt, {}, std::nullopt)
          : options.settings;
  auto& values = filled.settings.values;
  // A "notes" value from the settings is dropped, so the key holds either the real count or
  // nothing.
  values.erase("notes");
  if (notes_written && note_count != 0) values["notes"] = std::to_string(note_count);
  // The first title found wins: a non-empty setting, the title passed in, the file name without
  // its extension, then a fixed word.
  if (auto it = values.find("title"); it != values.end() && !it->second.empty())
    filled.title = it->second;
  else if (title)
    filled.title = *title;
  else if (options.document && options.document->has_stem())
    filled.title = util::utf8::lossy(options.document->stem().native());
  else
    filled.title = "Document";
  // Written back so that a title placeholder and the filled title agree.
  values["title"] = filled.title;
  filled.date = export_date(options);
  return filled;
}

namespace detail {

namespace {

// The job is taken out of its slot once, by whichever thread gets there.
struct Slot {
  std::mutex mutex;
  const std::function<void()>* job = nullptr;
  // Set by the worker and read after the join, which orders the two without a lock.
  std::exception_ptr failure;

  const std::function<void()>* take() {
    std::lock_guard lock(mutex);
    return std::exchange(job, nullptr);
  }
};

void* run_slot(void* arg) {
  auto* slot = static_cast<Slot*>(arg);
  ::pthread_setname_np(::pthread_self(), "qnv-export");
  try {
    if (const auto* job = slot->take()) (*job)();
  } catch (...) {
    // An exception leaving the thread's start function would end the process, so it is carried to
    // the waiting caller and thrown there.
    slot->failure = std::current_exception();
  }
  return nullptr;
}

}  // namespace

void run_on_export_stack(const std::function<void()>& job) {
  // The slot lives on this stack and points at the caller's job; joining before the return keeps
  // both alive for the thread.
  Slot slot;
  slot.job = &job;
  pthread_attr_t attr;
  bool started = false;
  pthread_t thread{};
  if (::pthread_attr_init(&attr) == 0) {
    if (::pthread_attr_setstacksize(&attr, kExportStackBytes) == 0)
      started = ::pthread_create(&thread, &attr, run_slot, &slot) == 0;
    ::pthread_attr_destroy(&attr);
  }
  if (started) {
    ::pthread_join(thread, nullptr);
    if (slot.failure) std::rethrow_exception(slot.failure);
    return;
  }
  // Without a thread of its own the export still runs, on the caller's stack.
  if (const auto* taken = slot.take()) (*taken)();
}

void ran_twice() { throw std::logic_error("an export runs once"); }

}  // namespace detail

}  // namespace quarnel::exports
