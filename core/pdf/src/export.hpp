#pragma once
// One document to PDF bytes: the job on the export thread, the main source, the LaTeX math
// converted, and the compile on a detached thread of its own that is waited for at most
// 60 seconds and stopped when the wait runs out.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "morvane/library/foundations/value.hpp"
#include "quarnel/export/error.hpp"
#include "quarnel/export/job.hpp"
#include "quarnel/export/options.hpp"
#include "quarnel/pdf/pdf.hpp"
#include "quarnel/pdfsource/main_source.hpp"

namespace quarnel::pdf {

inline constexpr std::chrono::seconds kCompileWait{60};
inline constexpr std::string_view kDocumentId = "quarnel-studio";

// What the compile thread owns: nothing of the caller's.
struct CompileInput {
  pdfsource::MainSource source;
  std::optional<std::filesystem::path> root;
  std::optional<morvane::library::Datetime> today;
  std::shared_ptr<std::atomic<bool>> cancel;  // set when nobody waits any more
};

// The PDF, or the text of why there is none.
using CompileBody = std::function<std::expected<Bytes, std::string>(const CompileInput&)>;

struct Compiler {
  CompileBody body;
  // How long the result is waited for; the time-out still reads as `limit`.
  std::chrono::steady_clock::duration wait = kCompileWait;
  std::chrono::seconds limit = kCompileWait;
  // When set, no compile is waited for past it, a retry included.
  std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt;
};

// What the PDF writer makes of the typeset pages.
struct PdfShape {
  bool tagged = true;
  bool first_page_only = false;
  // Streams left uncompressed, for a PDF that only crosses a pipe: compressing them cost
  // more than the bytes saved.
  bool uncompressed = false;
};

// The typesetting engine and its PDF writer.
std::expected<Bytes, std::string> engine_compile(const CompileInput& input, PdfShape shape = {});
Compiler engine_compiler();

// A LaTeX snippet in the engine's math markup, by the built-in converter.
std::optional<std::string> convert_math(std::string_view snippet);

// The main source compiled on a thread named "qnv-morvane" with a 16 MiB stack.
std::expected<Bytes, exports::ExportError> compile_pdf(
    pdfsource::MainSource source, const exports::Job& job,
    const Compiler& compiler = engine_compiler());

// export_pdf with another compile, or another wait for it.
std::expected<Bytes, exports::ExportError> export_pdf(std::string_view source,
                                                      const exports::ExportOptions& options,
                                                      const Compiler& compiler);

// Compile threads that have not ended yet, abandoned ones included.
std::size_t compile_threads_running();

}  // namespace quarnel::pdf
