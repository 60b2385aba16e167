// The corpus as KaTeX renders it, for a person to look at beside the converter's output:
// one HTML page with every snippet in display mode, each in a slot of its own of a fixed
// size, so that one screenshot of the page can be cut into one picture per snippet.
//
// Usage: node render.mjs SNIPPETS.tex OUT.html SLOT_WIDTH SLOT_HEIGHT FONT_SIZE
// Sizes in CSS pixels. Prints, per snippet, its index and whether KaTeX parsed it.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import katex from 'katex';

const [file, out, width, height, size] = process.argv.slice(2);
const snippets = [[]];
for (const line of fs.readFileSync(file, 'utf8').split('\n')) {
  if (line === '%%') snippets.push([]);
  else snippets[snippets.length - 1].push(line);
}
const here = path.dirname(fileURLToPath(import.meta.url));
const css = path.join(here, 'node_modules/katex/dist/katex.min.css');

const slots = snippets.map((lines, i) => {
  const text = lines.join('\n') + '\n';
  let html;
  let parsed = 'ok';
  try {
    html = katex.renderToString(text, { displayMode: true, throwOnError: true });
  } catch (e) {
    // What KaTeX shows a reader for a snippet it refuses: the source, marked.
    parsed = 'fail';
    html = katex.renderToString(text, { displayMode: true, throwOnError: false });
  }
  console.log(`${i} ${parsed}`);
  return `<div class="slot"><div class="body">${html}</div></div>`;
});

fs.writeFileSync(out, `<!doctype html>
<html><head><meta charset="utf-8">
<link rel="stylesheet" href="${new URL('file://' + css).href}">
<style>
html, body { margin: 0; padding: 0; background: #fff; }
.slot { width: ${width}px; height: ${height}px; overflow: hidden; display: flex;
        align-items: center; justify-content: center; }
.body { display: inline-block; }
.katex { font-size: ${size}px; }
.katex-display { margin: 0; }
/* An equation number sits at the right edge of the line; in a slot it follows the formula. */
.katex-display > .katex > .katex-html > .katex-tag { position: relative; margin-left: 2em; }
</style></head>
<body>
${slots.join('\n')}
</body></html>
`);
