#pragma once
// One export that passed the policy check, the values every writer takes from it, and the
// big-stack thread exports run on (deep document trees recurse in the writers).

#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

#include "quarnel/export/error.hpp"
#include "quarnel/export/header_footer.hpp"
#include "quarnel/export/options.hpp"
#include "quarnel/structure/dialect.hpp"

namespace quarnel::exports {

inline constexpr std::size_t kExportStackBytes = 16 * 1024 * 1024;

struct Job {
  const ExportOptions* options = nullptr;  // borrowed for the length of the export
  std::optional<std::filesystem::path> folder;
  structure::dialect::Dialect dialect;

  // Refused when the repository has uncommitted changes and the dirty policy is "refuse".
  static std::expected<Job, ExportError> checked(const ExportOptions& options);
  // The dialect a document is read with: its folder's. Known from the path alone, before
  // the options are resolved.
  static structure::dialect::Dialect dialect_for(
      const std::optional<std::filesystem::path>& document);
};

struct FilledJob {
  settings::Settings settings;  // "notes" and "title" adjusted
  std::string title;
  std::optional<ExportDate> date;  // the export date
};

// The settings with "notes" replaced by the count (when notes were written and there are
// some) and the title: the "title" setting, else `title`, else the document's stem, else
// "Document"; and the export date.
FilledJob fill(const ExportOptions& options, const std::optional<std::string>& title,
               bool notes_written, unsigned note_count);

namespace detail {
// Runs `job` once on a thread named "qnv-export" with a 16 MiB stack and joins it, or on
// the caller when no thread can be started. An exception in the job is raised again here.
void run_on_export_stack(const std::function<void()>& job);
// Raises "an export runs once": a job found its slot already emptied.
[[noreturn]] void ran_twice();
}  // namespace detail

template <class F>
std::invoke_result_t<F&> on_export_stack(F&& job) {
  using R = std::invoke_result_t<F&>;
  std::optional<R> result;
  detail::run_on_export_stack([&] { result.emplace(job()); });
  if (!result) detail::ran_twice();
  return std::move(*result);
}

}  // namespace quarnel::exports
