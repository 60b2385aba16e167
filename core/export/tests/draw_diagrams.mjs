// Draws diagram sources with the application's export page in headless Chromium, as the
// front end does for an export: reads [{kind, hash, source}] on stdin, writes
// [{hash, svg, png, width, height}] on stdout.
//   node draw_diagrams.mjs PAGE_DIST_DIR < sources.json
import { createRequire } from 'node:module';
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, normalize, extname, dirname, resolve } from 'node:path';

const dist = resolve(process.argv[2]);
const require = createRequire(join(dirname(dist), 'package.json'));
const { chromium } = require('playwright-core');

const types = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css', '.woff2': 'font/woff2' };
const server = createServer(async (req, res) => {
  const rel = normalize(decodeURIComponent(new URL(req.url, 'http://127.0.0.1').pathname)).replace(/^(\.\.[/\\])+/, '');
  const file = join(dist, rel);
  if (!file.startsWith(dist)) { res.writeHead(403); res.end(); return; }
  try {
    const body = await readFile(file);
    res.writeHead(200, { 'content-type': types[extname(file)] || 'application/octet-stream' });
    res.end(body);
  } catch {
    res.writeHead(404);
    res.end();
  }
});
await new Promise((r) => server.listen(0, '127.0.0.1', r));

let input = '';
for await (const chunk of process.stdin) input += chunk;
const sources = JSON.parse(input);
const profile = mkdtempSync(join(tmpdir(), 'qnv-draw-'));
const context = await chromium.launchPersistentContext(profile, {
  executablePath: process.env.QUARNEL_CHROMIUM || '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
});
try {
  const page = await context.newPage();
  await page.goto(`http://127.0.0.1:${server.address().port}/export.html`);
  await page.waitForFunction(() => window.qnvExport);
  const out = [];
  for (const { kind, hash, source } of sources) {
    const r = await page.evaluate(({ source, kind }) => window.qnvExport.render(source, kind), { source, kind });
    out.push({ hash, svg: r.svg, png: r.png ?? null, width: r.width, height: r.height });
  }
  process.stdout.write(JSON.stringify(out));
} finally {
  await context.close();
  server.close();
  rmSync(profile, { recursive: true, force: true });
}
