// One document's main source made on the export thread, and written to a folder.

#include <system_error>
#include <thread>

#include <nlohmann/json.hpp>

#include "quarnel/docbuild/build.hpp"
#include "quarnel/pdfsource/main_source.hpp"
#include "quarnel/util/fsutil.hpp"

namespace quarnel::pdfsource {

namespace fs = std::filesystem;

namespace {

// Runs `job` on a thread of its own when one can be had, else at once.
template <class F>
std::thread beside(F&& job) {
  try {
    return std::thread(std::forward<F>(job));
  } catch (const std::system_error&) {
    job();
    return {};
  }
}

}  // namespace

std::expected<MainSource, exports::ops::OpError> export_main_source(
    std::string_view document, std::string_view text, const std::optional<std::string>& preset,
    const std::vector<exports::ops::SettingOverride>& overrides,
    const std::optional<notes::Selection>& selection) {
  // Placing notes needs the source's shown blocks, longer to make than the tree, and each
  // note placed again in them: both are done beside the settings (which may ask the
  // repository) and the tree. The dialect is the document's folder's, known before the
  // options.
  const std::optional<fs::path> path =
      document.empty() ? std::nullopt : std::optional<fs::path>(fs::path(document));
  const structure::dialect::Dialect dialect = exports::Job::dialect_for(path);
  std::optional<notes::Anchored> anchored;
  std::thread anchoring;
  if (selection && !selection->reviews.empty())
    anchoring = beside([&] {
      // Out of memory here, the notes' plan does this itself, on the export's thread.
      try {
        anchored = exports::on_export_stack(
            [&] { return notes::anchor_notes(*selection, text, dialect); });
      } catch (...) {
        anchored.reset();
      }
    });
  // Joined on every way out, an exception's included: the thread reads this frame.
  struct Joined {
    std::thread& thread;
    void now() {
      if (thread.joinable()) thread.join();
    }
    ~Joined() { now(); }
  } joined{anchoring};
  exports::ExportOptions options =
      exports::ops::export_options(document, text, preset, overrides, {});
  options.notes = selection;
  auto job = exports::Job::checked(options);
  if (!job) return std::unexpected(exports::ops::from_export_error(job.error()));
  doc::Document tree = exports::on_export_stack(
      [&] { return docbuild::from_source(text, options.format, job->folder, job->dialect); });
  joined.now();
  // Made for another dialect they would place notes elsewhere: the plan then makes its own.
  const notes::Anchored* made = anchored && dialect == job->dialect ? &*anchored : nullptr;
  return exports::on_export_stack([&] { return morvane_from(*job, tree, text, false, made); });
}

std::expected<void, std::string> write_folder(const MainSource& source, const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder / "qnv" / "kelvex" / "specs", ec);
  if (ec) return std::unexpected(folder.string() + ": " + ec.message());
  nlohmann::json inputs = nlohmann::json::object();
  for (const auto& [key, value] : source.inputs) inputs[key] = value;
  const std::pair<fs::path, std::string> files[] = {
      {folder / "main.mrv", source.main},
      {folder / "inputs.json",
       inputs.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n"},
      {folder / "qnv" / "kelvex" / "specs" / "mod.mrv", "#let kelvex-scope = (:)\n"},
  };
  for (const auto& [path, bytes] : files)
    if (auto written = util::fsutil::atomic_write(path, bytes); !written)
      return std::unexpected(path.string() + ": " + written.error().message);
  return {};
}

}  // namespace quarnel::pdfsource
