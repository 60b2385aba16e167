// The page over the markup the core really writes: fixtures rendered by the core's
// command-line program (QUARNEL_CLI), loaded through the page's own apply, then looked
// at on screen. Without the program the test is skipped.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, mkdtempSync, rmSync, existsSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { join, dirname } from 'node:path';
import { tmpdir } from 'node:os';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { startServer } from './server.mjs';
import { ink } from './png.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const dist = join(here, '../../dist');
const csp = readFileSync(join(here, '../../csp.txt'), 'utf8').trim();
const executablePath = process.env.QUARNEL_CHROMIUM || '/usr/bin/chromium';
const cli = process.env.QUARNEL_CLI;
const skip = !cli || !existsSync(cli) ? 'QUARNEL_CLI names no quarnel program' : false;
const fixture = join(here, '../fixtures/site/docs/constructs.md');

let context, srv, profile, html;

before(async () => {
  if (skip) return;
  html = execFileSync(cli, ['render', fixture], { encoding: 'utf8' });
  srv = await startServer(dist, csp);
  profile = mkdtempSync(join(tmpdir(), 'qnv-chromium-'));
  context = await chromium.launchPersistentContext(profile, {
    executablePath,
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
    viewport: { width: 900, height: 2400 },
    colorScheme: 'light',
  });
});

after(async () => {
  await context?.close();
  srv?.server.close();
  if (profile) rmSync(profile, { recursive: true, force: true });
});

async function open() {
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.addInitScript(() => {
    window.__msgs = [];
    window.addEventListener('message', (ev) => { if (ev.data && ev.data.qnvMessage) window.__msgs.push(ev.data.qnvMessage); });
  });
  await page.goto(srv.origin + '/index.html');
  await page.waitForFunction(() => window.quarnelView);
  await page.evaluate((h) => window.quarnelView.apply(h, null, [], null), html);
  return { page, errors };
}

// On screen: laid out with room, and not inside anything hidden (a closed details box included).
const shown = (locator) => locator.evaluate((el) => {
  const r = el.getBoundingClientRect();
  return el.checkVisibility({ contentVisibilityAuto: true }) && r.width > 1 && r.height > 1;
});

test('the core writes every construct the page reads', { skip }, () => {
  for (const want of ['<div class="qnv-tabs"', '<div class="qnv-tab"', '<p class="qnv-tab-label"', '<details class="markdown-alert',
    '<button type="button" class="qnv-annotation"', '<ol class="qnv-annotations"', '<span class="qnv-icon-label">', '<span class="qnv-keys">',
    '<div class="qnv-grid qnv-cards"'])
    assert.ok(html.includes(want), want);
});

test('content tabs show a bar and switch on click', { skip }, async () => {
  const { page, errors } = await open();
  const group = page.locator('div.qnv-tabs').first();
  const bar = group.locator(':scope > .qnv-tabbar');
  assert.equal(await bar.locator('button').count(), 2);
  assert.ok(ink(await bar.screenshot()) > 0.01, 'the bar is drawn');
  const panels = group.locator(':scope > div.qnv-tab');
  assert.deepEqual([await shown(panels.nth(0)), await shown(panels.nth(1))], [true, false]);
  assert.equal(await shown(panels.nth(0).locator('p.qnv-tab-label')), false, 'the bar stands for the labels');
  assert.ok(await shown(bar.locator('button').nth(1).locator('svg.qnv-icon')), 'the label keeps its icon');
  await bar.locator('button').nth(1).click();
  assert.deepEqual([await shown(panels.nth(0)), await shown(panels.nth(1))], [false, true]);
  const last = await page.evaluate(() => window.__msgs.at(-1));
  assert.deepEqual(last, { type: 'tabs', selected: [await panels.nth(1).getAttribute('data-title')] });
  assert.deepEqual(errors, []);
  await page.close();
});

test('icons are drawn and their names are not shown', { skip }, async () => {
  const { page } = await open();
  const icon = page.locator('p:not(.qnv-tab-label) > span.qnv-icon').first();
  const box = await icon.locator('svg').boundingBox();
  const size = await icon.evaluate((el) => parseFloat(getComputedStyle(el.parentElement).fontSize));
  assert.ok(box.width > size * 0.5 && box.width < size * 1.5, `about 1em wide: ${box.width}`);
  assert.equal(await shown(icon.locator('span.qnv-icon-label')), false, 'the name takes no room');
  assert.ok(ink(await icon.screenshot()) > 0.1, 'the icon is drawn');
  await page.close();
});

test('annotation markers are drawn and open their notes', { skip }, async () => {
  const { page } = await open();
  const markers = page.locator('button.qnv-annotation');
  const notes = page.locator('ol.qnv-annotations > li');
  assert.equal(await markers.count(), 2);
  assert.ok(ink(await markers.nth(0).screenshot()) > 0.3, 'the marker is drawn');
  assert.deepEqual([await shown(notes.nth(0)), await shown(notes.nth(1))], [false, false]);
  await markers.nth(1).click();
  assert.deepEqual([await shown(notes.nth(0)), await shown(notes.nth(1))], [false, true]);
  assert.equal(await markers.nth(1).getAttribute('aria-expanded'), 'true');
  await markers.nth(1).click();
  assert.equal(await shown(notes.nth(1)), false);
  await page.close();
});

test('collapsible admonitions, keys and cards look like themselves', { skip }, async () => {
  const { page } = await open();
  const closed = page.locator('details.markdown-alert-tip');
  assert.equal(await shown(closed.locator('p')), false);
  await closed.locator('summary').click();
  assert.equal(await shown(closed.locator('p')), true);
  assert.equal(await shown(page.locator('details.markdown-alert-warning p')), true);
  assert.equal(await page.locator('span.qnv-keys kbd').count(), 3);
  const cards = page.locator('div.qnv-cards li');
  const [a, b] = [await cards.nth(0).boundingBox(), await cards.nth(1).boundingBox()];
  assert.ok(Math.abs(a.y - b.y) < 1 && b.x > a.x + a.width - 1, 'cards stand side by side');
  await page.close();
});
