// Every built-in reading theme applied to the preview page in a real engine: the page must
// take the theme's own colours and keep its text readable. The themes come from the core's
// command-line program (QUARNEL_CLI); without it the test is skipped.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, mkdtempSync, rmSync, existsSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { join, dirname } from 'node:path';
import { tmpdir } from 'node:os';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { startServer } from './server.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const dist = join(here, '../../dist');
const csp = readFileSync(join(here, '../../csp.txt'), 'utf8').trim();
const executablePath = process.env.QUARNEL_CHROMIUM || '/usr/bin/chromium';
const cli = process.env.QUARNEL_CLI;
const skip = !cli || !existsSync(cli) ? 'QUARNEL_CLI names no quarnel program' : false;

const DOCUMENT = `
<h1 data-sourcepos="1:1-1:7">Reading</h1>
<p data-sourcepos="3:1-3:60">Body text with a <a href="other.md">link</a>, <code>inline code</code> and another passage noted.</p>
<pre lang="c" data-sourcepos="5:1-7:3"><code>int total = 42;
</code></pre>
`;
const NOTE = { id: 'n1', kind: 'passage', action: 'fix', status: 'open', orphaned: false, quote: 'another passage', startLine: 3, endLine: 3 };

let context, srv, profile;

before(async () => {
  if (skip) return;
  srv = await startServer(dist, csp);
  profile = mkdtempSync(join(tmpdir(), 'qnv-chromium-'));
  context = await chromium.launchPersistentContext(profile, {
    executablePath,
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
    viewport: { width: 700, height: 420 },
    colorScheme: 'light',
  });
});

after(async () => {
  await context?.close();
  srv?.server.close();
  if (profile) rmSync(profile, { recursive: true, force: true });
});

// In the page: colours as the engine paints them, composed over what lies behind, and the
// WCAG contrast of text against that.
function measure() {
  const canvas = document.createElement('canvas');
  canvas.width = canvas.height = 1;
  const g = canvas.getContext('2d', { willReadFrequently: true });
  const paint = (colours) => {
    g.clearRect(0, 0, 1, 1);
    g.fillStyle = '#ffffff';
    g.fillRect(0, 0, 1, 1);
    for (const c of colours) { g.fillStyle = c; g.fillRect(0, 0, 1, 1); }
    return [...g.getImageData(0, 0, 1, 1).data.slice(0, 3)];
  };
  const behind = (el) => {
    const chain = [];
    for (let e = el; e; e = e.parentElement) chain.unshift(getComputedStyle(e).backgroundColor);
    return chain;
  };
  const luminance = (rgb) => {
    const [r, g2, b] = rgb.map((v) => { const s = v / 255; return s <= 0.04045 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4; });
    return 0.2126 * r + 0.7152 * g2 + 0.0722 * b;
  };
  const contrast = (a, b) => { const [x, y] = [luminance(a), luminance(b)].sort((p, q) => q - p); return (x + 0.05) / (y + 0.05); };
  const hex = (rgb) => '#' + rgb.map((v) => v.toString(16).padStart(2, '0')).join('');
  const text = (el) => {
    const bg = paint(behind(el));
    const fg = paint([...behind(el), getComputedStyle(el).color]);
    return { ratio: contrast(fg, bg), fg: hex(fg), bg: hex(bg) };
  };
  const q = (s) => document.querySelector(s);
  return {
    page: hex(paint([getComputedStyle(document.documentElement).backgroundColor])),
    body: text(q('.qnv-doc p')),
    link: text(q('.qnv-doc a')),
    inlineCode: text(q('.qnv-doc p code')),
    code: text(q('.qnv-doc pre code')),
    noted: text(q('mark.qnv-note-quote')),
  };
}

test('every built-in theme reaches the page, looks its own and keeps text readable', { skip }, async () => {
  const themes = JSON.parse(execFileSync(cli, ['theme', 'list', '--json'], { encoding: 'utf8' }));
  assert.ok(themes.length >= 11);
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(srv.origin + '/index.html');
  await page.waitForFunction(() => window.quarnelView);
  await page.evaluate(async ({ doc, note }) => {
    await window.quarnelView.apply(doc, null, [], null);
    await window.quarnelView.setNotes([note]);
  }, { doc: DOCUMENT, note: NOTE });
  await page.waitForSelector('mark.qnv-note-quote');

  const shots = new Map();
  const failures = [];
  for (const t of themes) {
    const css = execFileSync(cli, ['theme', 'css', t.id], { encoding: 'utf8' });
    await page.evaluate((theme) => window.quarnelView.setTheme(theme), { id: t.id, kind: t.kind, css, effect: t.effect });
    const m = await page.evaluate(measure);
    assert.equal(m.page, t.background.toLowerCase(), `${t.id}: page background`);
    assert.equal(m.body.fg, t.text.toLowerCase(), `${t.id}: body text colour`);
    for (const part of ['body', 'link', 'inlineCode', 'code', 'noted'])
      if (!(m[part].ratio >= 4.5)) failures.push(`${t.id} ${part}: ${m[part].fg} on ${m[part].bg} is ${m[part].ratio.toFixed(2)}:1`);
    const digest = createHash('sha256').update(await page.screenshot()).digest('hex');
    assert.ok(!shots.has(digest), `${t.id} looks exactly like ${shots.get(digest)}`);
    shots.set(digest, t.id);
  }
  assert.deepEqual(failures, []);
  assert.deepEqual(errors, []);
  await page.close();
});
