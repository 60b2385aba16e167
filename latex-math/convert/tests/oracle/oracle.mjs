// Second opinions on the corpus: for each snippet, whether KaTeX and temml parse it. With
// --time N, the milliseconds KaTeX's parser takes for the corpus repeated to N snippets,
// warm (start-up and a first pass excluded).
//
// Usage: node oracle.mjs SNIPPETS.tex [--time N]
import fs from 'node:fs';
import katex from 'katex';
import temml from 'temml';

const [file, flag, count] = process.argv.slice(2);
const snippets = [[]];
for (const line of fs.readFileSync(file, 'utf8').split('\n')) {
  if (line === '%%') snippets.push([]);
  else snippets[snippets.length - 1].push(line);
}
const texts = snippets.map((lines) => lines.join('\n') + '\n');

const parses = (fn) => {
  try {
    fn();
    return 'ok';
  } catch (e) {
    return 'fail';
  }
};

if (flag === '--time') {
  const n = Number(count);
  const all = Array.from({ length: n }, (_, i) => texts[i % texts.length]);
  const run = () => {
    for (const t of all) parses(() => katex.__parse(t, { throwOnError: true }));
  };
  run();
  const start = process.hrtime.bigint();
  run();
  console.log(`katex ${Number(process.hrtime.bigint() - start) / 1e6} ms`);
} else {
  texts.forEach((t, i) => {
    const k = parses(() => katex.__parse(t, { throwOnError: true }));
    const m = parses(() => temml.renderToString(t, { throwOnError: true }));
    console.log(`${i} katex ${k} temml ${m}`);
  });
}
