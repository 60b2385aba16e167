// The pages in a real engine: headless Chromium under the pages' policy.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync, mkdtempSync, rmSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { tmpdir } from 'node:os';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { startServer } from './server.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const dist = join(here, '../../dist');
const csp = readFileSync(join(here, '../../csp.txt'), 'utf8').trim();
const keymap = readFileSync(join(here, '../fixtures/keymap-vim.json'), 'utf8');
const executablePath = process.env.QUARNEL_CHROMIUM || '/usr/bin/chromium';

let browser, srv, profile, context;

before(async () => {
  srv = await startServer(dist, csp);
  profile = mkdtempSync(join(tmpdir(), 'qnv-chromium-'));
  context = await chromium.launchPersistentContext(profile, {
    executablePath,
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
    viewport: { width: 900, height: 700 },
  });
  browser = context;
});

after(async () => {
  await context?.close();
  srv?.server.close();
  if (profile) rmSync(profile, { recursive: true, force: true });
});

async function open(path) {
  const page = await context.newPage();
  const violations = [];
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.addInitScript(() => {
    window.__msgs = [];
    window.__violations = [];
    window.addEventListener('message', (ev) => { if (ev.data && ev.data.qnvMessage) window.__msgs.push(ev.data.qnvMessage); });
    document.addEventListener('securitypolicyviolation', (ev) => window.__violations.push(`${ev.violatedDirective} ${ev.blockedURI}`));
  });
  page.on('console', (m) => { if (m.type() === 'error') violations.push(m.text()); });
  await page.goto(srv.origin + path);
  await page.waitForFunction(() => window.quarnelView || window.qnvExport);
  return { page, violations, errors };
}

const FIXTURE = `
<h1 id="top" data-sourcepos="1:1-1:5">Top</h1>
<p data-sourcepos="3:1-3:40">A cat and another cat. <a href="other.md">other</a> <a href="#sec">here</a></p>
<pre data-lang="c" data-sourcepos="5:1-7:3"><code>int cat;
</code></pre>
<h2 id="sec" data-sourcepos="9:1-9:5">Sec</h2>
<table data-sourcepos="11:1-13:9"><thead><tr><th>a</th><th>b</th></tr></thead><tbody><tr><td>1</td><td>2</td></tr></tbody></table>
<p data-sourcepos="15:1-15:20">Math <span data-math-style="inline">x^2</span></p>
<pre data-lang="mermaid" data-sourcepos="17:1-20:3"><code>graph TD
  A[Start] --> B[End]
</code></pre>
<div class="qnv-tabs" data-sourcepos="22:1-28:3"><div class="qnv-tab" data-sourcepos="22:1-24:3" data-title="One"><p class="qnv-tab-label" data-sourcepos="22:6-22:8">One</p><p data-sourcepos="23:1-23:3">one</p></div><div class="qnv-tab" data-sourcepos="26:1-28:3" data-title="Two"><p class="qnv-tab-label" data-sourcepos="26:6-26:8">Two</p><p data-sourcepos="27:1-27:3">two</p></div></div>
<img src="pic.png" data-sourcepos="30:1-30:10">
`;

// Every page function with typed arguments, and the reply shape to expect.
const CALLS = [
  ['setStrings', [{ belowOne: '{n} below', belowOther: '{n} below' }]],
  ['setKeymap', [keymap]], ['setKeyTimeout', [1000]], ['setTheme', [{ id: 'paper', kind: 'light', css: ':root{}', effect: 'none' }]],
  ['setAccent', ['#336699', '#88aaff']], ['setReading', [{ '--qnv-measure': '65ch' }]], ['setCodeOptions', [{ lines: true, wrap: false }]],
  ['setTableOptions', [{ wide: false, zebra: true, hover: true, sticky: true, tint: false }]], ['setPresenting', [false]],
  ['setDiagramsEnabled', [true]], ['setDisplay', [{ reduceTransparency: false, largeText: false }]], ['setPillShown', [true]],
  ['setLanguage', ['en']], ['setChangeHold', ['fade']], ['setActive', [true]], ['setAnnotatable', [true]], ['setRemoteImages', [true]],
  ['apply', [FIXTURE, null, [{ kind: 'modified', startLine: 3, endLine: 3 }], [{ kind: 'added', startLine: 9, endLine: 9 }]], (r) => typeof r.unread === 'number' && r.unread === 1],
  ['setNotes', [[{ id: 'n1', kind: 'passage', action: 'fix', status: 'open', orphaned: false, quote: 'another', startLine: 3, endLine: 3 }]]],
  ['setTabs', [['Two']]], ['refreshCharts', []], ['reloadImages', []], ['imagesChanged', [['/pic.png']]],
  ['find', ['cat', { caseSensitive: false, wholeWord: true, regex: false }], (r) => r.count === 3 && r.current >= 1 && r.error === null && r.capped === false],
  ['findStep', [1, 1], (r) => ['count', 'current', 'error', 'capped'].every((k) => k in r) && r.count === 3],
  ['findClear', []], ['scrollToLine', [9]], ['restorePosition', [3, 0.5]], ['scrollToAnchor', ['sec']], ['revealNote', ['n1']],
  ['presentStep', [1]], ['highlightReading', [3]], ['highlightReadingWord', ['cat']], ['followReading', []], ['highlightReading', [0]],
  ['stepUnread', [1, 1]], ['setCompare', [{ changes: [{ kind: 'modified', startLine: 3, endLine: 3, oldStartLine: 3, oldEndLine: 3 }] }], (r) => r.needsOld === true],
  ['setCompare', [{ oldHTML: '<p data-sourcepos="3:1-3:3">old</p>', changes: [] }], (r) => r.needsOld === false],
  ['stepCompare', [1]], ['clearCompare', []], ['scrollToLine', [3]], ['foldAtReading', ['toggle'], (r) => r === true], ['foldAtReading', ['openAll'], (r) => r === true],
  ['holdAnchor', []], ['releaseAnchor', []],
  ['beginSnapshot', [null], (r) => ['token', 'left', 'width', 'top', 'height'].every((k) => typeof r[k] === 'number')],
  ['snapshotShow', [1, 0], (r) => r === true], ['endSnapshot', [1]],
  ['readingPosition', [], (r) => Number.isInteger(r.line) && r.offset >= 0 && r.offset <= 1],
  ['selectionNote', [], (r) => r === null], ['selectionText', [], (r) => r === ''],
  ['scrollToLine', [3]], ['copyAtReading', ['markdown'], (r) => r === true], ['annotateReadingBlock', [], (r) => r === true], ['annotateSelectedBlock', []],
  ['keyMessage', ['Path copied']], ['showLinkPreview', ['other.md', '<h1>Other</h1>']], ['pinchDiagram', [0.2]],
  ['unlinkCodeRef', ['src/a.c', 3]], ['clearChanges', []], ['clearUnread', []],
];

test('every page function runs in the engine and replies in shape', async () => {
  const { page, errors } = await open('/index.html');
  const names = await page.evaluate(() => Object.keys(window.quarnelView));
  assert.equal(names.length, 56);
  for (const [name] of CALLS) assert.ok(names.includes(name), name);
  assert.deepEqual(names.filter((n) => !CALLS.some(([c]) => c === n)), []);
  // Diagrams draw asynchronously and move the blocks: let them settle first.
  await page.evaluate((f) => window.quarnelView.apply(f, null, [], null), FIXTURE);
  await page.waitForSelector('figure.qnv-diagram svg', { timeout: 20000 });
  for (const [name, args, check] of CALLS) {
    const reply = await page.evaluate(async ({ name, args }) => {
      const r = await window.quarnelView[name](...args);
      return r === undefined ? { undef: true } : { value: r };
    }, { name, args });
    if (check) assert.ok(!reply.undef && check(reply.value), `${name} → ${JSON.stringify(reply)}`);
  }
  // Rendering happened: math, the Mermaid diagram, tabs.
  await page.waitForSelector('figure.qnv-diagram svg', { timeout: 20000 });
  await page.waitForTimeout(100);
  assert.ok(await page.$('.katex'));
  const msgs = await page.evaluate(() => window.__msgs.map((m) => m.type));
  for (const t of ['copySection', 'annotate']) assert.ok(msgs.includes(t), t);
  assert.deepEqual(errors, []);
  await page.close();
});

test('copy kinds and messages from gestures', async () => {
  const { page } = await open('/index.html');
  await page.evaluate((f) => window.quarnelView.apply(f, null, [], null), FIXTURE);
  await page.waitForSelector('figure.qnv-diagram svg', { timeout: 20000 });
  const r = await page.evaluate(async () => {
    const v = window.quarnelView;
    const out = {};
    window.scrollTo(0, 0);
    for (const k of ['markdown', 'rich', 'code', 'csv', 'tsv', 'svg', 'png']) out[k] = v.copyAtReading(k);
    // Window messages arrive after a turn, later on a busy machine: wait for all seven.
    for (let i = 0; i < 200 && window.__msgs.length < 7; i++) await new Promise((res) => setTimeout(res, 50));
    return { out, msgs: window.__msgs.map((m) => ({ type: m.type, text: m.text && m.text.slice(0, 30), rect: !!m.rect })) };
  });
  assert.deepEqual(r.out, { markdown: true, rich: true, code: true, csv: true, tsv: true, svg: true, png: true });
  assert.deepEqual(r.msgs.map((m) => m.type), ['copySection', 'copySection', 'copy', 'copy', 'copy', 'copy', 'copyImage']);
  assert.equal(r.msgs[2].text, 'int cat;');
  assert.match(r.msgs[5].text, /^<svg/);
  // A click on a local link and on an in-page anchor.
  await page.click('a[href="other.md"]');
  await page.click('a[href="#sec"]');
  await page.waitForTimeout(100);
  const last = await page.evaluate(() => window.__msgs.slice(-2));
  assert.deepEqual(last, [{ type: 'localLink', href: 'other.md' }, { type: 'internalLink', id: 'sec' }]);
  // Keys from the key table: a local command and one for the application.
  await page.evaluate((k) => window.quarnelView.setKeymap(k), keymap);
  await page.keyboard.press('3');
  await page.keyboard.press(']');
  await page.keyboard.press('c');
  await page.waitForTimeout(100);
  assert.deepEqual(await page.evaluate(() => window.__msgs.at(-1)), { type: 'key', command: 'next-change', count: 3 });
  await page.close();
});

test('script tags and event attributes in content run nothing', async () => {
  const { page } = await open('/index.html');
  const hostile = `<p data-sourcepos="1:1-1:9">x<img src="data:," onerror="window.__pwned=1" onload="window.__pwned=2"></p>
<script>window.__pwned=3</script><div data-sourcepos="2:1-2:2" onclick="window.__pwned=4" onmouseover="window.__pwned=5">hover</div>
<a href="javascript:window.__pwned=6" data-sourcepos="3:1-3:2">js</a><svg><script>window.__pwned=7</script></svg>
<pre data-lang="mermaid" data-sourcepos="5:1-8:3"><code>graph TD
  A["&lt;img src=x onerror=window.__pwned=8&gt;"] --> B["&lt;b onmouseover=window.__pwned=9&gt;bold&lt;/b&gt;"]
  click A call window.__pwned(10)
</code></pre>`;
  await page.evaluate((h) => window.quarnelView.apply(h, null, [], null), hostile);
  await page.waitForTimeout(1500);
  await page.hover('div[onclick]');
  await page.click('div[onclick]');
  await page.click('a[href^="javascript"]').catch(() => {});
  await page.waitForTimeout(300);
  assert.equal(await page.evaluate(() => window.__pwned), undefined);
  const v = await page.evaluate(() => window.__violations);
  assert.ok(v.some((x) => x.startsWith('script-src')), `the policy blocked them: ${v.join('; ')}`);
  await page.close();
});

// The markup exactly as `quarnel render` writes it for a Mermaid block with an init override,
// a hostile label and a click directive, and a Vega-Lite chart with a hostile value.
const CORE_DIAGRAMS = `<pre data-sourcepos="1:1-6:3" data-lang="mermaid"><code>%%{init: {"securityLevel": "loose"}}%%
graph TD
  A["&lt;img src=x onerror=window.__pwned=8&gt;"] --&gt; B
  click A call window.__pwned(10)
</code></pre>
<pre data-sourcepos="8:1-10:3" data-lang="vega-lite"><code>{"mark":"bar","data":{"values":[{"a":"&lt;b onmouseover=window.__pwned=11&gt;x&lt;/b&gt;","b":1}]},"encoding":{"x":{"field":"a","type":"nominal"},"y":{"field":"b","type":"quantitative"}}}
</code></pre>
`;

test("the core's diagram markup is drawn, runs nothing and requests nothing", async () => {
  const { page } = await open('/index.html');
  const requests = [];
  page.on('request', (r) => { if (!r.url().startsWith(srv.origin) && !r.url().startsWith('data:')) requests.push(r.url()); });
  await page.evaluate((h) => window.quarnelView.apply(h, null, [], null), CORE_DIAGRAMS);
  await page.waitForFunction(() => document.querySelectorAll('figure.qnv-diagram svg').length === 2, null, { timeout: 20000 });
  const kinds = await page.evaluate(() => [...document.querySelectorAll('figure.qnv-diagram')].map((f) => f.getAttribute('data-qnv-diagram')));
  assert.deepEqual(kinds, ['mermaid', 'vega-lite']);
  await page.click('figure[data-qnv-diagram="mermaid"] .node').catch(() => {});
  await page.hover('figure[data-qnv-diagram="vega-lite"] svg').catch(() => {});
  await page.waitForTimeout(300);
  assert.equal(await page.evaluate(() => window.__pwned), undefined);
  assert.deepEqual(requests, []);
  await page.close();
});

// Init directives and front matter whose style values would load from elsewhere: the
// diagrams are drawn in the page's theme, with no outside address in their style.
const STYLED_DIAGRAMS = [
  `%%{init: {"themeCSS": ".node rect { fill: url(https://example.org/css) }", "fontFamily": "x;background:url(//example.org/font)"}}%%
graph TD
  A --> B`,
  `%%{init: {'themeVariables': {'primaryColor': 'url(q.png)'}, 'flowchart': {'htmlLabels': true, 'nodeSpacing': 60}}}%%
graph LR
  C --> D`,
  `---
title: Framed
config:
  themeCSS: "rect { fill: url(https://example.org/front) }"
---
graph TD
  E --> F`,
  `%%{init: {"sequence": {"messageFontFamily": "a;background:url(https://example.org/seq)"}}}%%
sequenceDiagram
  Alice->>Bob: hi`,
];

test('diagram configuration places no outside address in the drawing', async () => {
  const { page } = await open('/index.html');
  const requests = [];
  page.on('request', (r) => { if (!r.url().startsWith(srv.origin) && !r.url().startsWith('data:')) requests.push(r.url()); });
  const esc = (t) => t.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
  const html = STYLED_DIAGRAMS.map((d, i) => `<pre data-sourcepos="${i * 10 + 1}:1-${i * 10 + 8}:3" data-lang="mermaid"><code>${esc(d)}
</code></pre>`).join('\n');
  await page.evaluate((h) => window.quarnelView.apply(h, null, [], null), html);
  await page.waitForFunction((n) => document.querySelectorAll('figure.qnv-diagram svg').length === n, STYLED_DIAGRAMS.length, { timeout: 20000 });
  const svgs = await page.evaluate(() => [...document.querySelectorAll('figure.qnv-diagram svg')].map((s) => s.outerHTML));
  for (const svg of svgs) {
    const urls = [...svg.matchAll(/url\(\s*['"]?([^'")\s]*)/gi)].map((m) => m[1]).filter((u) => !u.startsWith('#'));
    assert.deepEqual(urls, [], 'only references inside the drawing');
    assert.ok(!/example\.org|foreignObject/i.test(svg), 'no outside address and no HTML labels');
  }
  assert.deepEqual(requests, []);
  await page.close();
});

test('a runaway pattern in find ends with an error and the page stays responsive', async () => {
  const { page } = await open('/index.html');
  await page.evaluate(() => window.quarnelView.apply(`<p data-sourcepos="1:1-1:9">${'a'.repeat(40)}b</p>`, null, [], null));
  // The page's own step budget ends the search: the "too long" error shows it did.
  const r = await page.evaluate(() => window.quarnelView.find('(a+)+$', { regex: true, caseSensitive: false, wholeWord: false }));
  assert.equal(r.count, 0);
  assert.match(r.error, /too long/);
  assert.equal(await page.evaluate(() => 1 + 1), 2);
  const ok = await page.evaluate(() => window.quarnelView.find('aab', {}));
  assert.equal(ok.count, 1, 'a new worker serves the next search');
  await page.close();
});

test('the export page draws Mermaid and Vega-Lite to SVG and PNG, and rejects broken sources', async () => {
  const { page, errors } = await open('/export.html');
  const render = (source, kind) => page.evaluate(async ({ source, kind }) => {
    try {
      const r = await window.qnvExport.render(source, kind);
      return { ok: true, svg: r.svg.slice(0, 4), png: r.png ? atob(r.png).slice(1, 4) : null, width: r.width, height: r.height };
    } catch (e) {
      return { ok: false, message: String(e && e.message) };
    }
  }, { source, kind });
  const flow = await render('graph TD\n  A[Start] --> B{Ok?}\n  B -->|yes| C[Done]\n  B -->|no| A', 'mermaid');
  assert.deepEqual([flow.ok, flow.svg, flow.png], [true, '<svg', 'PNG']);
  assert.ok(flow.width > 0 && flow.height > 0);
  const bar = await render(JSON.stringify({
    data: { values: [{ a: 'A', b: 28 }, { a: 'B', b: 55 }, { a: 'C', b: 43 }] },
    mark: 'bar', encoding: { x: { field: 'a', type: 'nominal' }, y: { field: 'b', type: 'quantitative' } },
  }), 'vega-lite');
  assert.deepEqual([bar.ok, bar.svg, bar.png], [true, '<svg', 'PNG']);
  assert.ok(bar.width > 0 && bar.height > 0);
  const expr = await render(JSON.stringify({
    data: { values: [{ a: 1 }, { a: 2 }] }, transform: [{ calculate: 'datum.a * 2 + length("ab")', as: 'b' }],
    mark: 'point', encoding: { x: { field: 'a', type: 'quantitative' }, y: { field: 'b', type: 'quantitative' } },
  }), 'vega-lite');
  assert.ok(expr.ok, `expressions work without eval: ${expr.message}`);
  for (const [source, kind] of [['graph TD\n  A[ --> ', 'mermaid'], ['{"mark": ', 'vega-lite'], ['{"mark":"bar","data":{"url":"http://127.0.0.1:1/x.csv"}}', 'vega-lite'], ['x', 'plantuml'], ['', 'mermaid']]) {
    const r = await render(source, kind);
    assert.equal(r.ok, false, `${kind}: ${source}`);
    assert.ok(r.message.length > 0);
  }
  const label = await page.evaluate(async () => {
    const r = await window.qnvExport.render('graph TD\n  A["<img src=x onerror=window.__pwned=1>"] --> B', 'mermaid');
    const host = document.createElement('div');
    host.innerHTML = r.svg;
    document.body.appendChild(host);
    await new Promise((res) => setTimeout(res, 300));
    return { pwned: window.__pwned, img: !!host.querySelector('img[onerror]') };
  });
  assert.deepEqual(label, { pwned: undefined, img: false });
  assert.deepEqual(errors, []);
  await page.close();
});

test('the built pages carry no inline script and state their policy', () => {
  for (const f of readdirSync(dist).filter((n) => n.endsWith('.html'))) {
    const html = readFileSync(join(dist, f), 'utf8');
    for (const tag of html.match(/<script\b[^>]*>/g) || []) assert.match(tag, /\ssrc=/, `${f}: ${tag}`);
    assert.doesNotMatch(html, /\son[a-z]+=/i, f);
    assert.ok(html.includes("default-src 'none'"), f);
  }
});

// The colours a drawn Mermaid diagram shows: its background (the first filled shape's),
// its node fill and stroke, its edge stroke and its label colour, as the engine computes them.
async function diagramColours(page) {
  await page.waitForFunction(() => document.querySelector('figure[data-qnv-diagram="mermaid"] svg .node'), null, { timeout: 20000 });
  return page.evaluate(() => {
    const svg = document.querySelector('figure[data-qnv-diagram="mermaid"] svg');
    const css = (sel, prop) => { const el = svg.querySelector(sel); return el ? getComputedStyle(el)[prop] : null; };
    return {
      background: getComputedStyle(svg).backgroundColor,
      nodeFill: css('.node rect, .node polygon', 'fill'),
      nodeStroke: css('.node rect, .node polygon', 'stroke'),
      edge: css('.flowchart-link, .edgePath path', 'stroke'),
      label: css('.nodeLabel, .node text', 'fill'),
    };
  });
}

const DIAGRAM = `<pre data-lang="mermaid" data-sourcepos="1:1-4:3"><code>graph TD
  A[Start] --> B[Read]
</code></pre>`;

test('a diagram turned dark live has the colours of one drawn dark from the start', async () => {
  const dark = { id: 'graphite', kind: 'dark', css: ':root{}', effect: 'none' };
  const light = { id: 'paper', kind: 'light', css: ':root{}', effect: 'none' };
  const { page: live } = await open('/index.html');
  await live.evaluate((t) => window.quarnelView.setTheme(t), light);
  await live.evaluate((h) => window.quarnelView.apply(h, null, [], null), DIAGRAM);
  const before = await diagramColours(live);
  await live.evaluate((t) => window.quarnelView.setTheme(t), dark);
  await live.waitForFunction((edge) => {
    const el = document.querySelector('figure[data-qnv-diagram="mermaid"] svg .flowchart-link, figure[data-qnv-diagram="mermaid"] svg .edgePath path');
    return el && getComputedStyle(el).stroke !== edge;
  }, before.edge, { timeout: 20000 });
  const switched = await diagramColours(live);
  const { page: fresh } = await open('/index.html');
  await fresh.evaluate((t) => window.quarnelView.setTheme(t), dark);
  await fresh.evaluate((h) => window.quarnelView.apply(h, null, [], null), DIAGRAM);
  assert.deepEqual(switched, await diagramColours(fresh));
  assert.notDeepEqual(switched, before);
  // And back: light again as at first.
  await live.evaluate((t) => window.quarnelView.setTheme(t), light);
  await live.waitForFunction((edge) => {
    const el = document.querySelector('figure[data-qnv-diagram="mermaid"] svg .flowchart-link, figure[data-qnv-diagram="mermaid"] svg .edgePath path');
    return el && getComputedStyle(el).stroke === edge;
  }, before.edge, { timeout: 20000 });
  assert.deepEqual(await diagramColours(live), before);
  await live.close();
  await fresh.close();
});

test('the paragraph being read stays put while a diagram above it is drawn after a reload', async () => {
  const { page } = await open('/index.html');
  const paragraphs = Array.from({ length: 40 }, (_, i) => `<p data-sourcepos="${10 + i * 2}:1-${10 + i * 2}:30">Paragraph ${i + 1} with some words in it.</p>`).join('\n');
  const html = (edit) => `${DIAGRAM}\n${paragraphs.replace('Paragraph 35 ', `Paragraph 35 ${edit} `)}`;
  await page.evaluate((h) => window.quarnelView.apply(h, null, [], null), html(''));
  await page.waitForFunction(() => document.querySelector('figure[data-qnv-diagram] svg'), null, { timeout: 20000 });
  const top = () => page.evaluate(() => [...document.querySelectorAll('p')].find((p) => p.textContent.startsWith('Paragraph 20 ')).getBoundingClientRect().top);
  await page.evaluate(() => {
    const p = [...document.querySelectorAll('p')].find((e) => e.textContent.startsWith('Paragraph 20 '));
    window.scrollTo({ top: window.scrollY + p.getBoundingClientRect().top - 100, behavior: 'instant' });
  });
  const before = await top();
  for (const edit of ['one', 'two']) {
    await page.evaluate((h) => window.quarnelView.apply(h, null, [{ startLine: 80, endLine: 80, kind: 'modified' }], null), html(edit));
    await page.waitForFunction(() => document.querySelector('figure[data-qnv-diagram] svg'), null, { timeout: 20000 });
    await page.waitForTimeout(200);
    assert.ok(Math.abs((await top()) - before) <= 1, `moved from ${before} to ${await top()} after edit ${edit}`);
  }
  await page.close();
});
