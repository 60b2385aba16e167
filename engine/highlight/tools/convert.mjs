// Converts TextMate grammars of the npm package `tm-grammars` into sublime-syntax files
// for the built-in collection (../syntaxes), with the licence table LICENSES.md beside
// them. Only grammars whose own licence is permissive are converted.
//
//   cd engine/highlight/tools && npm ci && node convert.mjs
//
// The output is JSON, which is YAML. TextMate rules become contexts:
// - `match` rules stay matches; `captures` keep their names (nested patterns inside
//   captures are dropped);
// - `begin`/`end` rules push an anonymous context whose `meta_scope` is the rule's name
//   and `meta_content_scope` its content name; the end comes first (last with
//   `applyEndPatternLast`) and pops, and may refer back to the begin's groups;
// - `begin`/`while` rules, which sublime-syntax lacks, pop at the start of the first line
//   the while expression does not match: `^(?!while)`;
// - repository entries are contexts named `r-NAME`; `$self` and `$base` include main;
//   includes of other grammars are dropped.

import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const pkgDir = path.join(here, 'node_modules', 'tm-grammars');
const pkg = JSON.parse(fs.readFileSync(path.join(pkgDir, 'package.json'), 'utf8'));
const { grammars } = await import('tm-grammars');
const outDir = path.join(here, '..', 'syntaxes');

const WANTED = [
  'c', 'cpp', 'csharp', 'css', 'diff', 'go', 'html', 'java', 'javascript', 'json', 'kotlin',
  'latex', 'lua', 'make', 'markdown', 'php', 'python', 'ruby', 'rust', 'shellscript', 'sql',
  'swift', 'toml', 'typescript', 'xml', 'yaml', 'ini', 'dockerfile', 'perl', 'r', 'scala',
  'haskell', 'dart', 'elixir', 'erlang', 'clojure', 'ocaml', 'fsharp', 'zig', 'nim', 'julia',
  'powershell', 'bat', 'groovy', 'graphql', 'scss', 'less', 'vue', 'tsx', 'jsx', 'objective-c',
];
const PERMISSIVE = new Set(['MIT', 'Apache-2.0', 'BSD-2-Clause', 'BSD-3-Clause', 'ISC', 'Unlicense']);

function convert(g, meta) {
  const repo = g.repository || {};
  const names = new Set(Object.keys(repo));
  const captures = (c) => {
    if (!c) return undefined;
    const out = {};
    for (const [k, v] of Object.entries(c)) if (v && v.name) out[k] = v.name;
    return Object.keys(out).length ? out : undefined;
  };
  const rules = (list) => {
    const items = [];
    for (const p of list || []) {
      if (p.include !== undefined) {
        if (p.include === '$self' || p.include === '$base') items.push({ include: 'main' });
        else if (p.include.startsWith('#') && names.has(p.include.slice(1)))
          items.push({ include: 'r-' + p.include.slice(1) });
      } else if (p.match !== undefined) {
        const it = { match: p.match };
        if (p.name) it.scope = p.name;
        const c = captures(p.captures);
        if (c) it.captures = c;
        items.push(it);
      } else if (p.begin !== undefined) {
        const inner = [];
        if (p.name) inner.push({ meta_scope: p.name });
        if (p.contentName) inner.push({ meta_content_scope: p.contentName });
        const end = p.end !== undefined ? { match: p.end, pop: true }
                                        : { match: '^(?!' + (p.while || '') + ')', pop: true };
        const ec = captures(p.endCaptures || (p.end !== undefined ? p.captures : undefined));
        if (ec) end.captures = ec;
        if (p.applyEndPatternLast) inner.push(...rules(p.patterns), end);
        else inner.push(end, ...rules(p.patterns));
        const it = { match: p.begin, push: inner };
        const bc = captures(p.beginCaptures || p.captures);
        if (bc) it.captures = bc;
        items.push(it);
      } else if (p.patterns) {
        items.push(...rules(p.patterns));
      }
    }
    return items;
  };
  const contexts = { main: rules(g.patterns) };
  for (const [k, v] of Object.entries(repo)) contexts['r-' + k] = rules([v]);
  const exts = [meta.name, ...(meta.aliases || []), ...(g.fileTypes || [])];
  return {
    name: meta.displayName || g.name || meta.name,
    file_extensions: [...new Set(exts.map((e) => String(e).replace(/^\./, '')))],
    scope: g.scopeName,
    contexts,
  };
}

// JSON leaves DEL and the C1 controls as they are; YAML wants them escaped.
const yamlSafe = (text) =>
  text.replace(/[\u007f-\u009f\u2028\u2029\ufeff\ufffe\uffff]/g, (c) => '\\u' + c.charCodeAt(0).toString(16).padStart(4, '0'));

fs.mkdirSync(outDir, { recursive: true });
const table = [];
const skipped = [];
for (const meta of grammars) {
  if (!WANTED.includes(meta.name)) continue;
  if (!PERMISSIVE.has(meta.license)) {
    skipped.push(`${meta.name} (${meta.license || 'no licence given'})`);
    continue;
  }
  const g = JSON.parse(fs.readFileSync(path.join(pkgDir, 'grammars', meta.name + '.json'), 'utf8'));
  const out = convert(g, meta);
  const head = `%YAML 1.2\n---\n# ${out.name}: converted by engine/highlight/tools/convert.mjs from ` +
               `${pkg.name} ${pkg.version} (${meta.source || 'source not given'}), ${meta.license}.\n`;
  fs.writeFileSync(path.join(outDir, meta.name + '.sublime-syntax'), head + yamlSafe(JSON.stringify(out)) + '\n');
  table.push(`| ${meta.name} | ${out.name} | ${meta.license} | ${meta.source || ''} |`);
}
fs.writeFileSync(path.join(outDir, 'LICENSES.md'),
  `# Licences of the built-in syntaxes\n\nConverted from ${pkg.name} ${pkg.version} ` +
  `(package licence ${pkg.license}) by tools/convert.mjs; plain.sublime-syntax is our own.\n\n` +
  '| File | Language | Licence | Upstream |\n|---|---|---|---|\n' + table.join('\n') + '\n' +
  (skipped.length ? `\nNot converted, their licence not being a permissive one: ${skipped.join(', ')}.\n` : ''));
console.log(`${table.length} converted; skipped: ${skipped.join(', ') || 'none'}`);
