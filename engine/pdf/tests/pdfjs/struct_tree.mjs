// Prints, as one JSON array, pdf.js's structure tree of every page of each PDF named on
// the command line: [[page tree, ...], ...], a page's tree as getStructTree gives it.
import { readFile } from "node:fs/promises";

// Reading the tree renders nothing: the canvas package pdf.js draws with in Node.js is not
// installed, and the one matrix it makes when loaded needs only to exist.
globalThis.DOMMatrix ??= class DOMMatrix {};
const { getDocument, VerbosityLevel } = await import("pdfjs-dist/legacy/build/pdf.mjs");

const files = [];
for (const path of process.argv.slice(2)) {
  const data = new Uint8Array(await readFile(path));
  const doc = await getDocument({ data, verbosity: VerbosityLevel.ERRORS, disableFontFace: true })
    .promise;
  const pages = [];
  for (let i = 1; i <= doc.numPages; ++i) {
    const page = await doc.getPage(i);
    pages.push(await page.getStructTree());
  }
  files.push(pages);
  await doc.destroy();
}
process.stdout.write(JSON.stringify(files));
