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

await build({
  ...common,
  entryPoints: { preview: 'src/preview/main.js', export: 'src/export/main.js' },
  outdir: out,
  format: 'esm',
  splitting: true,
  chunkNames: 'chunks/[name]-[hash]',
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
for (const page of ['index.html', 'export.html']) {
  writeFileSync(join(out, page), readFileSync(join(here, 'src', page)));
}
