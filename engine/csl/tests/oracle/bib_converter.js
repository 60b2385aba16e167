// A BibLaTeX file through npm biblatex-csl-converter: prints its CSL-JSON entries as
// JSON {key: entry}. Usage: node bib_converter.js CONVERTER_DIR FILE.bib
const fs = require("fs");
const path = require("path");
const [dir, file] = process.argv.slice(2);
const { BibLatexParser, CSLExporter } = require(path.join(dir, "node_modules", "biblatex-csl-converter"));
const bib = new BibLatexParser(fs.readFileSync(file, "utf8"), { processUnexpected: true, processUnknown: true }).parse();
const csl = new CSLExporter(bib.entries).parse();
const out = {};
for (const [id, entry] of Object.entries(csl)) out[bib.entries[id].entry_key] = entry;
process.stdout.write(JSON.stringify(out));
