// One document's main source made on the export thread, and written to a folder.

#include <system_error>

#include <nlohmann/json.hpp>

#include "quarnel/docbuild/build.hpp"
#include "quarnel/pdfsource/main_source.hpp"
#include "quarnel/util/fsutil.hpp"

namespace quarnel::pdfsource {

namespace fs = std::filesystem;

std::expected<MainSource, exports::ops::OpError> export_main_source(
    std::string_view document, std::string_view text, const std::optional<std::string>& preset,
    const std::vector<exports::ops::SettingOverride>& overrides,
    const std::optional<notes::Selection>& selection) {
  exports::ExportOptions options =
      exports::ops::export_options(document, text, preset, overrides, {});
  options.notes = selection;
  auto job = exports::Job::checked(options);
  if (!job) return std::unexpected(exports::ops::from_export_error(job.error()));
  return exports::on_export_stack([&] {
    const doc::Document tree =
        docbuild::from_source(text, options.format, job->folder, job->dialect);
    return morvane_from(*job, tree, text, false);
  });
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
