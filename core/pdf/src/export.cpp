// The export job: the main source, the compile on a detached thread that is waited for at
// most 60 seconds, and one retry without math.

#include <pthread.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <future>
#include <mutex>
#include <vector>

#include "export.hpp"
#include "kelvex/convert/convert.hpp"
#include "morvane/compile/compile.hpp"
#include "morvane/layout/layout.hpp"
#include "morvane/memo/evict.hpp"
#include "morvane/pdf/pdf.hpp"
#include "morvane/timing/timing.hpp"
#include "quarnel/docbuild/build.hpp"
#include "quarnel/pdf/world.hpp"

namespace quarnel::pdf {

namespace lib = morvane::library;

namespace {

std::atomic<std::size_t> running{0};
std::atomic<std::size_t> started{0};
std::atomic<bool> exports_once{false};

using Message = std::expected<Bytes, std::string>;

// A window exports and prints again and again, and the engine's caches keep whatever any
// compile made: what none of the last few exports used is let go, so a long session stays
// bounded while a re-export still finds everything the previous ones used.
constexpr std::size_t kExportsKept = 8;

// The main sources of the last few exports, by folder: a document exported again after an
// edit is parsed again only where it changed, and the rest keeps its spans, so the
// engine's cached results for it still match.
class KeptSources {
 public:
  morvane::syntax::Source take(const std::string& key, std::string text) {
    std::optional<morvane::syntax::Source> before;
    {
      const std::lock_guard lock(mutex_);
      for (const auto& [k, source] : kept_)
        if (k == key) before = source;
    }
    morvane::syntax::Source now = before ? before->edited(std::move(text))
                                         : morvane::syntax::Source(main_id(), std::move(text));
    const std::lock_guard lock(mutex_);
    std::erase_if(kept_, [&](const auto& entry) { return entry.first == key; });
    if (kept_.size() == kKept) kept_.erase(kept_.begin());
    kept_.emplace_back(key, now);
    return now;
  }

 private:
  static constexpr std::size_t kKept = 4;
  std::mutex mutex_;
  std::vector<std::pair<std::string, morvane::syntax::Source>> kept_;  // oldest first
};

KeptSources& kept_sources() {
  static auto* kept = new KeptSources;
  return *kept;
}

morvane::syntax::Source main_source(const CompileInput& input) {
  if (exports_once.load(std::memory_order_relaxed))
    return morvane::syntax::Source(main_id(), input.source.main);
  return kept_sources().take(input.root ? input.root->string() : std::string(), input.source.main);
}

// Everything the compile thread uses is its own: the caller may have stopped waiting.
struct Compile {
  CompileInput input;
  CompileBody body;
  std::promise<Message> sender;
};

template <class Diags>
std::string joined(const Diags& diags) {
  std::string out;
  for (const auto& d : diags) {
    if (!out.empty()) out += "; ";
    out += d.message.view();
  }
  return out;
}

void* compile_on_thread(void* arg) {
  std::unique_ptr<Compile> job(static_cast<Compile*>(arg));
  ::pthread_setname_np(::pthread_self(), "qnv-morvane");
  Message message;
  try {
    message = job->body(job->input);
  } catch (const std::exception& e) {
    message = std::unexpected(std::string("internal error: ") + e.what());
  } catch (...) {
    message = std::unexpected(std::string("internal error: unknown failure"));
  }
  // Nobody may be waiting any more; the message is then dropped with the channel.
  try {
    job->sender.set_value(std::move(message));
  } catch (...) {
  }
  job.reset();
  running.fetch_sub(1, std::memory_order_acq_rel);
  return nullptr;
}

}  // namespace

std::size_t compile_threads_running() { return running.load(std::memory_order_acquire); }

void export_once_per_process() { exports_once.store(true, std::memory_order_relaxed); }

std::size_t typesetting_runs() { return started.load(std::memory_order_relaxed); }

std::optional<std::string> convert_math(std::string_view snippet) {
  const morvane::timing::TimingScope scope("latex math");
  auto converted = kelvex::convert::convert_math(snippet);
  if (!converted) return std::nullopt;
  return std::move(*converted);
}

std::expected<Bytes, std::string> engine_compile(const CompileInput& input, PdfShape shape) {
  lib::Dict inputs;
  for (const auto& [key, value] : input.source.inputs)
    inputs.make_mut().entries.insert(key, lib::Value(lib::Str{lib::SharedString(value)}));
  lib::Library library = morvane::compile::library_builder().with_inputs(std::move(inputs)).build();
  auto compiled = [&] {
    const morvane::timing::TimingScope scope("typeset");
    // The world, its library and the parsed main file go before the PDF is written: the
    // typeset document holds what it needs of them.
    const ExportWorld world(std::move(library), main_source(input), input.root, input.today,
                            input.cancel);
    const bool once = exports_once.load(std::memory_order_relaxed);
    morvane::compile::CompileSettings settings{.drop_unused_results = once};
    // Parsed afresh for this compile, the main file's tree is not needed once laid out; a
    // window's next export edits the kept source, which keeps it.
    if (once) settings.between_attempts = [&world] { world.release_main_tree(); };
    return morvane::compile::compile<morvane::layout::PagedDocument>(world, std::move(settings));
  }();
  // A program that exports once reuses no memoised result, and the typeset document holds
  // what the writing reads: every result goes before the file is written. The peak was the
  // document with the caches, the realization's above all, while the file was written.
  morvane::memo::evict(exports_once.load(std::memory_order_relaxed) ? 0 : kExportsKept);
  // Warnings are not shown anywhere: the export drops them.
  if (!compiled.output) return std::unexpected(joined(compiled.output.error()));
  auto options = morvane::pdf::PdfOptions::defaults();
  options.document_id = std::string(kDocumentId);
  if (input.today)
    options.creation_time = morvane::pdf::ExportTimestamp{
        *input.today, morvane::pdf::ExportTimeZone{morvane::pdf::ExportTimeZone::Utc{}}};
  options.cancellation = input.cancel.get();
  options.tagging = shape.tagged;
  options.readable_output = shape.uncompressed;
  if (shape.first_page_only)
    options.exported_pages = lib::PageRanges{{lib::PageRanges::Range{1, 1}}};
  auto bytes = morvane::pdf::pdf(*compiled.output, options);
  if (!bytes) return std::unexpected(joined(bytes.error()));
  return std::move(*bytes);
}

Compiler engine_compiler() {
  return Compiler{[](const CompileInput& input) { return engine_compile(input); }, kCompileWait,
                  kCompileWait, std::nullopt};
}

std::expected<Bytes, exports::ExportError> compile_pdf(pdfsource::MainSource source,
                                                       const exports::Job& job,
                                                       const Compiler& compiler) {
  auto compile = std::make_unique<Compile>();
  compile->input.source = std::move(source);
  compile->input.root = job.folder;
  compile->input.today = datetime(*job.options);
  compile->input.cancel = std::make_shared<std::atomic<bool>>(false);
  compile->body = compiler.body;
  const std::shared_ptr<std::atomic<bool>> cancel = compile->input.cancel;
  std::future<Message> receiver = compile->sender.get_future();

  pthread_attr_t attr;
  int err = ::pthread_attr_init(&attr);
  if (err == 0) {
    err = ::pthread_attr_setstacksize(&attr, exports::kExportStackBytes);
    if (err == 0) err = ::pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    if (err == 0) {
      running.fetch_add(1, std::memory_order_acq_rel);
      pthread_t thread{};
      err = ::pthread_create(&thread, &attr, compile_on_thread, compile.get());
      if (err == 0) {
        compile.release();  // the thread owns it now
        started.fetch_add(1, std::memory_order_relaxed);
      } else
        running.fetch_sub(1, std::memory_order_acq_rel);
    }
    ::pthread_attr_destroy(&attr);
  }
  if (err != 0)
    return std::unexpected(exports::ExportError::failed(
        std::string("the typesetting thread could not be started: ") + std::strerror(err)));

  auto deadline = std::chrono::steady_clock::now() + compiler.wait;
  if (compiler.deadline) deadline = std::min(deadline, *compiler.deadline);
  if (receiver.wait_until(deadline) != std::future_status::ready) {
    // Stop the abandoned compile: engine code from a document can run for ever.
    cancel->store(true, std::memory_order_relaxed);
    return std::unexpected(exports::ExportError::timed_out(compiler.limit));
  }
  Message message;
  try {
    message = receiver.get();
  } catch (const std::future_error&) {
    // The thread ended without a word.
    return std::unexpected(exports::ExportError::timed_out(compiler.limit));
  }
  if (!message) return std::unexpected(exports::ExportError::failed(std::move(message.error())));
  return std::move(*message);
}

std::expected<Bytes, exports::ExportError> export_pdf(std::string_view source,
                                                      const exports::ExportOptions& options,
                                                      const Compiler& compiler) {
  return exports::on_export_stack([&]() -> std::expected<Bytes, exports::ExportError> {
    const morvane::timing::TimingScope whole("pdf export");
    auto job = exports::Job::checked(options);
    if (!job) return std::unexpected(std::move(job.error()));
    const auto build_tree = [&] {
      const morvane::timing::TimingScope scope("document tree");
      return docbuild::from_source(source, options.format, job->folder, job->dialect);
    };
    const auto main_source = [&](bool skip_math) {
      // The tree is not kept while the engine typesets: built again from the same text,
      // it is the same tree, and a retry is rare.
      const doc::Document tree = build_tree();
      const morvane::timing::TimingScope scope("main source");
      return skip_math ? pdfsource::morvane_from(*job, tree, source, true)
                       : pdfsource::morvane_from(*job, tree, source, false, nullptr, convert_math);
    };
    auto result = compile_pdf(main_source(false), *job, compiler);
    const bool time_left =
        !compiler.deadline || std::chrono::steady_clock::now() < *compiler.deadline;
    if (!result && result.error().kind == exports::ExportError::Kind::Failed && time_left &&
        source.find('$') != std::string_view::npos)
      result = compile_pdf(main_source(true), *job, compiler);
    return result;
  });
}

std::expected<Bytes, exports::ExportError> export_pdf(std::string_view source,
                                                      const exports::ExportOptions& options) {
  return export_pdf(source, options, engine_compiler());
}

}  // namespace quarnel::pdf
