/*
 * Supplies two fixed Markdown texts, an agent guide and the acknowledgments, and puts a text on
 * disk as a file. The texts are compiled in, so reading them needs no file and cannot fail. A
 * caller passes one of them to write with a folder and a file name, and gets back the path to open
 * or a message saying why there is none. No state is kept between calls.
 */
#include "quarnel/app/bundled_documents.hpp"

#include <system_error>

#include "quarnel/app/xdg.hpp"
#include "quarnel/util/fsutil.hpp"

namespace quarnel::app::shell::bundled_documents {

namespace fs = std::filesystem;

// The view points at a string literal, so it stays valid for the whole run. The text starts right
// after the opening parenthesis to make the heading the file's first line, and its closing
// paragraph promises readers that each opening from the Help menu rewrites the file.
std::string_view agent_guide_text() {
  return R"md(# Connect an AI Agent

Quarnel Studio keeps your review notes beside each document, in a plain Markdown file named
after it: the notes on `plan.md` live in `plan.review.md`. A coding agent that can read and
run commands in your project can read those notes, act on them and answer them, and you see
its answers in the Notes sidebar as soon as the file changes.

## Hand the notes over

- **Edit → Copy Annotations for Agent** copies the open notes of the document as one prompt:
  each note with the passage it is on, what kind of note it is and how to answer it. Paste it
  into the agent's chat.
- **Edit → Copy Reference for Agent** copies a reference to the place you are reading, so
  that you can point the agent at a passage without quoting it.
- **Edit → Highlight for Agent** turns the selected passage into a note for the agent.

From a terminal, the same prompt comes from the `quarnel` command:

```sh
quarnel prompt plan.md
```

## Let the agent answer

An agent answers a note by resolving it with a one-line summary of what it did:

```sh
quarnel notes plan.md                      # the notes, one a line: id, state, kind, lines, text
quarnel note resolve plan.md a1 --summary "Moved the date to Friday 12 June."
quarnel note add plan.md --quote "ship on Friday" --text "Confirm the date with QA."
```

Give your agent these commands in its instructions (for example in the project's `AGENTS.md`
or `CLAUDE.md`), together with the rule that it should answer every open note it was given.

## Check what it did

Open the document in Quarnel Studio: resolved notes show the agent's summary, changed
passages are marked, and **View → Compare With** shows the document against its last
committed version. Accept an answer with **Edit → Notes → Accept**, or reopen the note with
**Edit → Notes → Reopen…** when the answer is not what you meant.

This guide is written again each time you open it from the Help menu; edits to this copy are
not kept.
)md";
}

std::string_view acknowledgments_text() {
  return R"md(# Acknowledgments

Quarnel Studio is built on the work of many open-source projects. Among them:

- GTK, gtkmm, GLib and libadwaita, for its windows;
- WebKitGTK, which shows the documents;
- libportal, libsecret and speech-dispatcher, for the desktop's services, the keyring and
  reading aloud;
- libgit2, for comparing with Git;
- libcurl, for the forges;
- ICU, HarfBuzz, FreeType, fontconfig and Little CMS, for text, fonts and colour;
- qpdf and Poppler, for PDF files and printing;
- PCRE2 and RE2, for searching;
- libxml2, libzip, zlib, toml++, yaml-cpp, nlohmann/json and {fmt};
- jemalloc and Boost.Context;
- the Citation Style Language's locales, for citations.

Each is used under its own licence. On Debian and its derivatives, the full text of each
licence is in the package's copyright file under `/usr/share/doc`.
)md";
}

// The Welcome document and What's New are written to this folder too, so a name given to write
// must differ from theirs.
fs::path default_folder() { return runtime::xdg::app_data_dir() / "Welcome"; }

// The name must be relative, since joining an absolute path would discard the folder. Missing
// parent folders are made as well.
std::expected<fs::path, std::string> write(const fs::path& folder, std::string_view name,
                                           std::string_view text) {
  std::error_code error;
  fs::create_directories(folder, error);
  // A folder that already exists is no error here; a regular file in its place is, and ends the
  // call before anything is written.
  if (error) return std::unexpected(error.message());
  const fs::path target = folder / name;
  if (auto written = util::fsutil::atomic_write(target, text); !written)
    return std::unexpected(written.error().message);
  return target;
}

}  // namespace quarnel::app::shell::bundled_documents
