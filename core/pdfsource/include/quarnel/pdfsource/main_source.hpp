#pragma once
// The typesetting engine's main source for one PDF export, with the inputs it reads, and
// the command-line export that writes both to a folder.

#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/doc/tree.hpp"
#include "quarnel/export/job.hpp"
#include "quarnel/export/operations.hpp"
#include "quarnel/pdfsource/markup.hpp"
#include "quarnel/pdfsource/notes.hpp"

namespace quarnel::pdfsource {

struct MainSource {
  std::string main;                           // main.mrv, UTF-8
  std::map<std::string, std::string> inputs;  // sys.inputs, by key in byte order
};

// Page set-up, palette, helpers and the document's body, with the review notes of the job's
// options. Never fails: unusable settings fall back to the defaults.
// `anchored` as for notes::plan_for. Formulas are converted by `convert_math` unless
// `skip_math`; without a converter each is shown as its LaTeX source.
MainSource morvane_from(const exports::Job& job, const doc::Document& document,
                        std::string_view source, bool skip_math,
                        const notes::Anchored* anchored = nullptr,
                        const markup::MathConvert& convert_math = {});

// The main source of a document text, worked out on the export thread.
std::expected<MainSource, exports::ops::OpError> export_main_source(
    std::string_view document, std::string_view text, const std::optional<std::string>& preset,
    const std::vector<exports::ops::SettingOverride>& overrides,
    const std::optional<notes::Selection>& selection);

// main.mrv, inputs.json and the engine-side definitions the main source imports, in `folder`
// (made when missing). The message of the first failure.
std::expected<void, std::string> write_folder(const MainSource& source,
                                              const std::filesystem::path& folder);

}  // namespace quarnel::pdfsource
