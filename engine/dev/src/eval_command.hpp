#pragma once
// `morvane-dev eval`: evaluates code or a file and prints the value's representation or
// every diagnostic; `--cases` runs a table of cases and reports each mismatch.
// `morvane-dev realize` evaluates a file and lists what realization makes of it.

namespace morvane::dev {

// argv[0] is the program, argv[1] "eval". Returns the exit status.
int eval_command(int argc, char** argv);

// argv[1] "realize": evaluates a file and prints its realized pairs for the paged
// target (element, place, the style properties that apply, what groupings built).
int realize_command(int argc, char** argv);

// argv[1] "query": compiles a file as a document and prints what a selector, given as
// code, matches in it: each match's representation or one field; `--one` wants exactly
// one match.
int query_command(int argc, char** argv);

// argv[1] "raw": highlights a file's text as a raw element would and prints each line's
// pieces (byte column, text, fill, bold, italic, underline), or with `--scopes` each
// token's scope stack.
int raw_command(int argc, char** argv);

// argv[1] "images": realizes a file and decodes each image element, printing its place
// and what it decoded to (or its error); `--dump DIR` writes the rasters as PNG.
int images_command(int argc, char** argv);
// `morvane-dev svg FILE`: the size, font hash and tree of an SVG file, or its error.
int svg_command(int argc, char** argv);
// `morvane-dev math FILE [--root DIR] [--json]`: each equation's resolved item tree.
int math_command(int argc, char** argv);

// argv[1] "compile": compiles a file into pages and prints every page and its frame
// tree, as text or (`--frames=json`) as JSON.
int compile_command(int argc, char** argv);

// argv[1] "shape": realizes a file and prints each paragraph's prepared form: its
// configuration, text and items, bidi levels when mixed, runs and glyphs; `--json` as
// JSON, `--format=hb` each run as the shaper's command line prints it.
int shape_command(int argc, char** argv);

}  // namespace morvane::dev
