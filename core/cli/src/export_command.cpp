#include "export_command.hpp"

#include <sys/prctl.h>
#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include "quarnel/export/docx.hpp"
#include "quarnel/export/operations.hpp"
#include "quarnel/folder/workspace.hpp"
#include "quarnel/pdf/pdf.hpp"
#include "quarnel/pdfsource/main_source.hpp"
#include "quarnel/review/store.hpp"
#include "quarnel/settings/settings.hpp"
#include "quarnel/util/fsutil.hpp"
#include "terminal_text.hpp"

// jemalloc's control call, where the program runs on it (the command-line program does, its
// tests do not).
extern "C" int mallctl(const char* name, void* old_value, std::size_t* old_size, void* new_value,
                       std::size_t new_size) __attribute__((weak));

namespace quarnel::cli {

namespace fs = std::filesystem;

namespace {

// A PDF export is the last thing this process does, and its peak is the typeset document
// with the engine's caches while the file is written. The program's allocator settings suit
// the folder commands, which build and drop thousands of trees: memory on huge pages, freed
// pages kept for the next tree. Typesetting gains nothing from either: without huge pages
// (for the rest of the process) and with freed pages handed back at once, the benchmark's
// export peaked at 357 MB instead of 387 MB and took no longer (best of four, 2.27 s against
// 2.58 s). Nor does a later export reuse the engine's memoised results: those only an earlier
// layout attempt used go after each attempt (the benchmark's export, two attempts, then
// peaked at 429 MiB instead of 490 MiB, in the same time), and all of them before the file
// is written (477 MiB then, against 457 MiB).
// Every thread allocates from an arena of its own, so the setting goes to each arena there
// is and to those made later (the typesetting workers' first allocations make theirs).
void settle_for_one_typeset_document() {
  ::prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0);
  pdf::export_once_per_process();
  if (mallctl == nullptr) return;
  ssize_t at_once = 0;
  (void)mallctl("arenas.dirty_decay_ms", nullptr, nullptr, &at_once, sizeof at_once);
  unsigned arenas = 0;
  std::size_t size = sizeof arenas;
  if (mallctl("arenas.narenas", &arenas, &size, nullptr, 0) != 0) return;
  for (unsigned i = 0; i < arenas; ++i) {
    // Arenas no thread has used yet answer that they do not exist.
    const std::string name = "arena." + std::to_string(i) + ".dirty_decay_ms";
    (void)mallctl(name.c_str(), nullptr, nullptr, &at_once, sizeof at_once);
  }
}

// The review notes asked for on the command line; a message and status 1 when they cannot
// be read.
std::expected<std::optional<pdfsource::notes::Selection>, int> notes_asked(
    const fs::path& document, bool own_notes, std::optional<std::string_view> repository_notes,
    bool open_only, std::ostream& err) {
  std::optional<pdfsource::notes::Selection> selection;
  if (own_notes || repository_notes || open_only) {
    selection.emplace();
    selection->open_only = open_only;
  }
  if (own_notes) {
    auto review = review::store::load_review(document);
    if (!review) {
      err << "quarnel: " << for_terminal(document.string()) << ": "
          << for_terminal(review.error().message()) << "\n";
      return std::unexpected(1);
    }
    selection->reviews.emplace_back(std::move(*review), pdfsource::notes::NoteOrigin::Mine);
  }
  if (repository_notes) {
    const fs::path sidecar{std::string(*repository_notes)};
    auto bytes = review::store::read_sidecar(sidecar);
    if (!bytes || !*bytes) {
      err << "quarnel: " << for_terminal(*repository_notes) << ": "
          << (bytes ? std::string("no such file") : for_terminal(bytes.error().message)) << "\n";
      return std::unexpected(1);
    }
    auto review = review::store::parse_sidecar(*bytes, document.filename().string());
    if (!review) {
      err << "quarnel: " << for_terminal(*repository_notes) << ": "
          << for_terminal(review.error().message()) << "\n";
      return std::unexpected(1);
    }
    selection->reviews.emplace_back(std::move(*review), pdfsource::notes::NoteOrigin::Repository);
  }
  return selection;
}

// The engine's main source and inputs of one document, with the review notes asked for.
int export_main_source(const fs::path& document, std::string_view text,
                       const std::optional<std::string>& preset,
                       const std::vector<exports::ops::SettingOverride>& overrides,
                       const std::optional<pdfsource::notes::Selection>& selection,
                       std::string_view output, std::ostream& err) {
  auto source =
      pdfsource::export_main_source(document.string(), text, preset, overrides, selection);
  if (!source) {
    err << "quarnel: " << for_terminal(source.error().message) << "\n";
    return 1;
  }
  if (auto written = pdfsource::write_folder(*source, fs::path(std::string(output))); !written) {
    err << "quarnel: " << for_terminal(written.error()) << "\n";
    return 1;
  }
  return 0;
}

// One document typeset into a PDF file, with the review notes asked for.
int export_pdf_file(const fs::path& document, std::string_view text,
                    const std::optional<std::string>& preset,
                    const std::vector<exports::ops::SettingOverride>& overrides,
                    std::optional<pdfsource::notes::Selection> selection, std::string_view output,
                    std::ostream& err) {
  settle_for_one_typeset_document();
  exports::ExportOptions options =
      exports::ops::export_options(document.string(), text, preset, overrides, {});
  options.notes = std::move(selection);
  auto pdf = pdf::export_pdf(text, options);
  if (!pdf) {
    err << "quarnel: " << for_terminal(pdf.error().display()) << "\n";
    return 1;
  }
  const std::string_view bytes(reinterpret_cast<const char*>(pdf->data()), pdf->size());
  if (auto written = util::fsutil::atomic_write(fs::path(std::string(output)), bytes); !written) {
    err << "quarnel: " << for_terminal(output) << ": " << for_terminal(written.error().message)
        << "\n";
    return 1;
  }
  return 0;
}

}  // namespace

int export_command(std::span<const std::string_view> args, std::ostream&, std::ostream& err,
                   std::string_view usage) {
  std::optional<std::string_view> format, file, output;
  std::optional<std::string> preset;
  std::optional<exports::ops::ReadingTheme> theme;
  std::vector<exports::ops::SettingOverride> overrides;
  bool own_notes = false, open_only = false;
  std::optional<std::string_view> repository_notes;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view a = args[i];
    if (a == "--notes" || a == "--open-only") {
      (a == "--notes" ? own_notes : open_only) = true;
      continue;
    }
    const bool valued = a == "--format" || a == "-o" || a == "--theme" || a == "--theme-pair" ||
                        a == "--preset" || a == "--set" || a == "--repository-notes";
    if (valued && i + 1 >= args.size()) {
      err << "quarnel: " << a << " wants a value\n" << usage;
      return 2;
    }
    if (!valued) {
      if (file || a.starts_with("-")) {
        err << "quarnel: unexpected argument \"" << for_terminal(a) << "\"\n" << usage;
        return 2;
      }
      file = a;
      continue;
    }
    const std::string_view v = args[++i];
    if (a == "--format") {
      format = v;
    } else if (a == "--repository-notes") {
      repository_notes = v;
    } else if (a == "-o") {
      output = v;
    } else if (a == "--preset") {
      preset = std::string(v);
    } else if (a == "--theme" || a == "--theme-pair") {
      if (theme) {
        err << "quarnel: give one of --theme and --theme-pair, once\n";
        return 2;
      }
      if (a == "--theme") {
        theme = exports::ops::FixedReadingTheme{std::string(v)};
        continue;
      }
      const std::size_t comma = v.find(',');
      if (comma == std::string_view::npos || comma == 0 || comma + 1 == v.size()) {
        err << "quarnel: --theme-pair wants LIGHT,DARK, not \"" << for_terminal(v) << "\"\n";
        return 2;
      }
      theme = exports::ops::PairReadingTheme{std::string(v.substr(0, comma)),
                                             std::string(v.substr(comma + 1))};
    } else {
      const std::size_t eq = v.find('=');
      if (eq == std::string_view::npos) {
        err << "quarnel: --set wants KEY=VALUE, not \"" << for_terminal(v) << "\"\n";
        return 2;
      }
      // The export would drop a refused value without a word; on the command line
      // the user hears why.
      if (auto checked = settings::validate_override(v.substr(0, eq), v.substr(eq + 1)); !checked) {
        err << "quarnel: " << for_terminal(checked.error().message) << "\n";
        return 2;
      }
      overrides.push_back({std::string(v.substr(0, eq)), std::string(v.substr(eq + 1))});
    }
  }
  if (!format || !file || !output) {
    err << usage;
    return 2;
  }
  if (*format != "html" && *format != "epub" && *format != "docx" && *format != "morvane" &&
      *format != "pdf") {
    err << "quarnel: unknown export format \"" << for_terminal(*format) << "\"\n";
    return 2;
  }
  std::error_code kind_ec;
  if (*format == "epub" && fs::is_directory(fs::path(*file), kind_ec)) {
    auto ws = folder::Workspace::open(fs::path(*file));
    if (!ws) {
      err << "quarnel: " << for_terminal(ws.error().message()) << "\n";
      return 1;
    }
    auto book = exports::ops::export_epub_book(*ws, preset, overrides, {});
    if (!book) {
      err << "quarnel: " << for_terminal(book.error().message) << "\n";
      return 1;
    }
    if (auto written = util::fsutil::atomic_write(fs::path(*output), *book); !written) {
      err << "quarnel: " << for_terminal(*output) << ": " << for_terminal(written.error().message)
          << "\n";
      return 1;
    }
    return 0;
  }
  auto text = util::fsutil::read_document(fs::path(*file));
  if (!text) {
    err << "quarnel: " << for_terminal(*file) << ": " << for_terminal(text.error().message) << "\n";
    return 1;
  }
  std::error_code ec;
  fs::path document = fs::absolute(fs::path(*file), ec);
  if (ec) document = fs::path(*file);
  if (*format == "morvane" || *format == "pdf") {
    auto selection = notes_asked(document, own_notes, repository_notes, open_only, err);
    if (!selection) return selection.error();
    if (*format == "pdf")
      return export_pdf_file(document, *text, preset, overrides, std::move(*selection), *output,
                             err);
    return export_main_source(document, *text, preset, overrides, *selection, *output, err);
  }
  auto page =
      *format == "epub" ? exports::ops::export_epub(document.string(), *text, preset, overrides, {})
      : *format == "docx"
          ? exports::ops::export_docx(document.string(), *text, preset, overrides, {})
          : exports::ops::export_html(document.string(), *text, preset, overrides, {}, theme);
  if (!page) {
    err << "quarnel: " << for_terminal(page.error().message) << "\n";
    return 1;
  }
  if (auto written = util::fsutil::atomic_write(fs::path(*output), *page); !written) {
    err << "quarnel: " << for_terminal(*output) << ": " << for_terminal(written.error().message)
        << "\n";
    return 1;
  }
  return 0;
}

}  // namespace quarnel::cli
