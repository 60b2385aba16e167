// Builds dist/: the preview page (index.html), the export page (export.html),
// their scripts and styles, the find worker and the fonts. No inline script:
// the pages run under a policy that allows scripts from their own origin only.
import { build } from 'esbuild';
import { cpSync, mkdirSync, rmSync, writeFileSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const out = join(here, 'dist');
const families = [
  ['Inter Variable', 'inter'],
  ['Source Serif 4 Variable', 'source-serif-4'],
  ['Atkinson Hyperlegible Next Variable', 'atkinson-hyperlegible-next'],
  ['JetBrains Mono Variable', 'jetbrains-mono'],
];

rmSync(out, { recursive: true, force: true });
mkdirSync(join(out, 'fonts'), { recursive: true });

const common = {
  bundle: true,
  minify: true,
  sourcemap: false,
  target: ['chrome110', 'safari16'],
  legalComments: 'linked',
  logLevel: 'warning',
  loader: { '.woff2': 'file', '.woff': 'file', '.ttf': 'file' },
  assetNames: 'assets/[name]-[hash]',
};

const pages = await build({
  ...common,
  entryPoints: { preview: 'src/preview/main.js', export: 'src/export/main.js' },
  outdir: out,
  format: 'esm',
  splitting: true,
  chunkNames: 'chunks/[name]-[hash]',
  metafile: true,
});
await build({ ...common, entryPoints: { 'find-worker': 'src/preview/find-worker.js' }, outdir: out, format: 'iife' });
await build({ ...common, entryPoints: { page: 'src/page.css' }, outdir: out });

let faces = '';
for (const [family, dir] of families) {
  for (const style of ['normal', 'italic']) {
    const file = `${dir}-latin-wght-${style}.woff2`;
    cpSync(join(here, 'node_modules/@fontsource-variable', dir, 'files', file), join(out, 'fonts', file));
    faces += `@font-face{font-family:"${family}";font-style:${style};font-display:swap;font-weight:100 900;src:url(fonts/${file}) format("woff2")}\n`;
  }
  cpSync(join(here, 'node_modules/@fontsource-variable', dir, 'LICENSE'), join(out, 'fonts', `${dir}-LICENSE.txt`));
}
writeFileSync(join(out, 'fonts.css'), faces);
// A page's script finds the chunks it imports only once it has been read and parsed, one
// round trip to the scheme after the script's own; named in the page, they are asked for
// beside it.
function preloads(entry) {
  return pages.metafile.outputs[`dist/${entry}.js`].imports
    .filter((i) => i.kind === 'import-statement')
    .map((i) => `<link rel="modulepreload" href="${i.path.replace(/^dist\//, '')}">`)
    .join('\n');
}
const index = readFileSync(join(here, 'src', 'index.html'), 'utf8');
const entryScript = '<script type="module" src="preview.js"></script>';
if (!index.includes(entryScript)) throw new Error('index.html does not load preview.js');
writeFileSync(join(out, 'index.html'), index.replace(entryScript, `${preloads('preview')}\n${entryScript}`));
writeFileSync(join(out, 'export.html'), readFileSync(join(here, 'src', 'export.html')));
