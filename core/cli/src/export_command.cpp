#include "export_command.hpp"

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include "quarnel/export/docx.hpp"
#include "quarnel/export/operations.hpp"
#include "quarnel/folder/workspace.hpp"
#include "quarnel/settings/settings.hpp"
#include "quarnel/util/fsutil.hpp"
#include "terminal_text.hpp"

namespace quarnel::cli {

namespace fs = std::filesystem;

int export_command(std::span<const std::string_view> args, std::ostream&, std::ostream& err,
                   std::string_view usage) {
  std::optional<std::string_view> format, file, output;
  std::optional<std::string> preset;
  std::optional<exports::ops::ReadingTheme> theme;
  std::vector<exports::ops::SettingOverride> overrides;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view a = args[i];
    const bool valued = a == "--format" || a == "-o" || a == "--theme" || a == "--theme-pair" ||
                        a == "--preset" || a == "--set";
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
  if (*format != "html" && *format != "epub" && *format != "docx") {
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
