import { test } from 'node:test';
import assert from 'node:assert/strict';
import { makePage, paragraphs, LINE_PX } from './harness.mjs';
import { matchTexts, MAX_QUERY } from '../../src/preview/find-core.js';
import { withinLimits, clipUtf8 } from '../../src/preview/bridge.js';

// A tab group as the core's finishing pass writes it.
const TABS = `<div class="qnv-tabs" data-sourcepos="20:1-26:3">
<div class="qnv-tab" data-sourcepos="20:1-22:3" data-title="Linux">
<p class="qnv-tab-label" data-sourcepos="20:6-20:10" dir="auto">Linux</p>
<p data-sourcepos="21:1-21:5" dir="auto">apt</p>
</div>
<div class="qnv-tab" data-sourcepos="24:1-26:3" data-title="Mac" data-selected="">
<p class="qnv-tab-label" data-sourcepos="24:7-24:9" dir="auto">Mac</p>
<p data-sourcepos="25:1-25:4" dir="auto">brew</p>
</div>
</div>
`;

const DOC = `
<h1 id="intro" data-sourcepos="1:1-1:8">Intro</h1>
<p data-sourcepos="3:1-4:10">The cat sat. A Category of cats; concat.</p>
<h2 id="code" data-sourcepos="6:1-6:7">Code</h2>
<pre lang="js" data-sourcepos="8:1-10:3"><code>let cat = 1;
</code></pre>
<h2 id="table" data-sourcepos="12:1-12:8">Table</h2>
<table data-sourcepos="14:1-16:9"><thead><tr data-sourcepos="14:1-14:9"><th>a</th><th>b, c</th></tr></thead>
<tbody><tr data-sourcepos="16:1-16:9"><td>say "hi"</td><td>x\ty</td></tr></tbody></table>
<h2 id="tabs" data-sourcepos="18:1-18:7">Tabs</h2>
${TABS}<h3 id="deep" data-sourcepos="28:1-28:8">Deep</h3>
<ul data-sourcepos="30:1-32:5"><li data-sourcepos="30:1-30:5">one</li><li data-sourcepos="31:1-31:5">two</li><li data-sourcepos="32:1-32:5">three</li></ul>
<h2 id="diagram" data-sourcepos="34:1-34:10">Diagram</h2>
<figure class="qnv-diagram" data-qnv-diagram="mermaid" data-sourcepos="36:1-40:3"><svg viewBox="0 0 10 10"><rect width="10" height="10"/></svg></figure>
`;

async function page(html = DOC, opts) {
  const p = makePage(opts);
  const reply = await p.api.apply(html, 'http://127.0.0.1/fs/docs/', [], null);
  return { ...p, reply };
}

const at = (p, line) => p.scrollTo((line - 1) * LINE_PX);

test('every page function exists', async () => {
  const names = 'apply setRemoteImages setTheme setAccent setReading setCodeOptions setTableOptions setPresenting setDiagramsEnabled refreshCharts reloadImages imagesChanged setTabs find findStep findClear scrollToLine restorePosition scrollToAnchor revealNote presentStep highlightReading highlightReadingWord followReading stepUnread stepCompare setCompare clearCompare foldAtReading holdAnchor releaseAnchor setDisplay setPillShown setLanguage beginSnapshot endSnapshot snapshotShow readingPosition selectionNote selectionText copyAtReading annotateReadingBlock annotateSelectedBlock keyMessage showLinkPreview pinchDiagram unlinkCodeRef clearChanges clearUnread setNotes setChangeHold setActive setAnnotatable setKeyTimeout setKeymap setStrings'.split(' ');
  assert.equal(names.length, 56);
  const { api } = makePage();
  for (const n of names) assert.equal(typeof api[n], 'function', n);
});

test('find: case, whole word, regex, errors and stepping', async () => {
  const p = await page();
  const cases = [
    ['cat', {}, 5],
    ['cat', { caseSensitive: true }, 4],
    ['cat', { wholeWord: true }, 2],
    ['Cat', { caseSensitive: true, wholeWord: true }, 0],
    ['c[a]t', { regex: true }, 5],
    ['c[a]t', {}, 0],
    ['\\bcats?\\b', { regex: true }, 3],
    ['a.b', {}, 0],
  ];
  for (const [q, o, count] of cases) {
    const s = await p.api.find(q, o);
    assert.equal(s.count, count, `${q} ${JSON.stringify(o)}`);
    assert.equal(s.capped, false);
    assert.equal(s.error, null);
    assert.equal(p.root.querySelectorAll('mark.qnv-find').length >= count, true);
  }
  const bad = await p.api.find('(', { regex: true });
  assert.equal(bad.count, 0);
  assert.equal(typeof bad.error, 'string');
  const s = await p.api.find('cat', {});
  assert.equal(s.current, 1);
  assert.deepEqual([p.api.findStep(1, 1).current, p.api.findStep(1, 2).current, p.api.findStep(-1, 1).current, p.api.findStep(1, 999).current], [2, 4, 3, 2]);
  assert.equal(p.root.querySelectorAll('.qnv-find-current').length, 1);
  p.api.findClear();
  assert.equal(p.root.querySelectorAll('mark').length, 0);
  assert.match(p.root.querySelector('p').textContent, /The cat sat/);
});

test('find: matches cross inline markup, cap at 1,000, long and runaway patterns', async () => {
  const p = await page('<p data-sourcepos="1:1-1:9">con<b>cat</b>enate</p>');
  assert.equal((await p.api.find('concatenate', {})).count, 1);
  const many = await page(paragraphs(300, 1, () => 'x x x x'));
  const s = await many.api.find('x', {});
  assert.deepEqual([s.count, s.capped], [1000, true]);
  const long = await many.api.find('a'.repeat(MAX_QUERY + 1), {});
  assert.equal(long.count, 0);
  assert.ok(long.error);
  // Without a worker the time check still ends the search between matches.
  let clock = 0;
  const r = matchTexts(Array(5000).fill('aaaa'), 'a', {}, () => (clock += 10), 100);
  assert.equal(r.capped, true);
  assert.ok(r.matches.length < 1000);
  assert.equal(matchTexts(['abc'], '(?:)', { regex: true }).matches.length, 0, 'empty matches do not loop');
});

test('find re-runs after apply and reports a message', async () => {
  const p = await page();
  await p.api.find('cat', {});
  await p.api.apply('<p data-sourcepos="1:1-1:5">cat cat</p>', null, [], null);
  assert.deepEqual(p.posted.filter((m) => m.type === 'find').at(-1), { type: 'find', count: 2, current: 1, error: null, capped: false });
});

test('change and unread marks from line ranges', async () => {
  const p = await page();
  const changes = [
    { kind: 'modified', startLine: 3, endLine: 4 },
    { kind: 'added', startLine: 31, endLine: 31 },
    { kind: 'removed', startLine: 12, endLine: 12 },
    { kind: 'bogus', startLine: 1, endLine: 1 },
    { kind: 'added', startLine: 'x' },
    null,
  ];
  const reply = await p.api.apply(DOC, null, changes, [{ kind: 'modified', startLine: 28, endLine: 28 }]);
  assert.deepEqual(reply, { unread: 1 });
  assert.deepEqual([...p.root.querySelectorAll('[data-qnv-change]')].map((e) => `${e.tagName}:${e.getAttribute('data-qnv-change')}`), ['P:modified', 'LI:added']);
  assert.equal(p.root.querySelector('[data-qnv-change-removed]').id, 'table', 'a removed block marks the block now at its line');
  assert.equal(p.root.querySelector('[data-qnv-unread]').id, 'deep');
  // Unread marks come once only.
  const again = await p.api.apply(DOC, null, [], [{ kind: 'added', startLine: 1, endLine: 1 }]);
  assert.deepEqual(again, { unread: 0 });
  assert.equal(p.root.querySelectorAll('[data-qnv-unread]').length, 0);
  p.api.clearChanges();
  assert.equal(p.root.querySelectorAll('[data-qnv-change], [data-qnv-change-removed]').length, 0);
});

test('stepping through unread marks moves forward and back', async () => {
  const fresh = makePage();
  await fresh.api.apply(paragraphs(50), null, [], [{ kind: 'added', startLine: 11, endLine: 11 }, { kind: 'added', startLine: 41, endLine: 41 }]);
  fresh.api.stepUnread(1, 1);
  assert.equal(fresh.api.readingPosition().line, 11);
  fresh.api.stepUnread(1, 1);
  assert.equal(fresh.api.readingPosition().line, 41);
  fresh.api.stepUnread(-1, 1);
  assert.equal(fresh.api.readingPosition().line, 11);
  assert.equal(fresh.posted.filter((m) => m.type === 'jump').length, 3);
  fresh.api.clearUnread();
  assert.equal(fresh.root.querySelectorAll('[data-qnv-unread]').length, 0);
});

test('10,000 change marks and 5 MB of HTML apply in bounded time', async () => {
  const p = makePage();
  const html = paragraphs(10000);
  const changes = Array.from({ length: 10000 }, (_, i) => ({ kind: i % 3 ? 'modified' : 'removed', startLine: i * 2 + 1, endLine: i * 2 + 1 }));
  // Finishing at all is the check (the test runner's time-out bounds it); a figure in
  // seconds would fail on any busy machine.
  await p.api.apply(html, null, changes, null);
  assert.equal(p.root.querySelectorAll('[data-qnv-change], [data-qnv-change-removed]').length, 10000);
  const big = paragraphs(5000, 1, (i) => `word &amp; <em>more</em> ${'text '.repeat(200)}${i}`);
  assert.ok(big.length > 5_000_000);
  const reply = await p.api.apply(big, null, [{ kind: 'added', startLine: 1, endLine: 1 }], null);
  assert.deepEqual(reply, { unread: 0 });
});

test('notes highlight their line ranges and quotes; orphans are not shown', async () => {
  const p = await page();
  p.api.setNotes([
    { id: 'n1', kind: 'passage', action: 'fix', status: 'open', orphaned: false, quote: 'Category', startLine: 3, endLine: 4 },
    { id: 'n2', kind: 'block', action: 'note', status: 'open', orphaned: false, quote: '', startLine: 30, endLine: 31 },
    { id: 'n3', kind: 'block', action: 'note', status: 'open', orphaned: true, quote: 'Intro', startLine: 1, endLine: 1 },
    { id: 'bad', startLine: 'x' },
  ]);
  assert.equal(p.root.querySelector('mark.qnv-note-quote').textContent, 'Category');
  assert.deepEqual([...p.root.querySelectorAll('[data-qnv-notes]')].map((e) => `${e.tagName}:${e.getAttribute('data-qnv-notes')}`), ['P:n1', 'LI:n2', 'LI:n2']);
  assert.equal(p.root.querySelector('h1').classList.contains('qnv-noted'), false);
  await p.api.apply(DOC, null, [], null);
  assert.equal(p.root.querySelectorAll('[data-qnv-notes]').length, 3, 'notes survive a new apply');
  p.api.revealNote('n2');
  assert.ok(p.root.querySelector('li').classList.contains('qnv-note-revealed'));
  p.root.querySelector('mark.qnv-note-quote').dispatchEvent(new p.win.MouseEvent('click', { bubbles: true }));
  assert.deepEqual(p.posted.at(-1), { type: 'note', id: 'n1' });
});

test('a quote is marked across inline elements and line breaks, in any block of its lines', async () => {
  const html = `
<p data-sourcepos="1:1-1:5">First block.</p>
<p data-sourcepos="2:1-7:20">The <em>quokka</em> smiles
at every visitor and
waves. Then six more
lines of text follow
here and end
now.</p>
<p data-sourcepos="9:1-9:5">Unquoted block.</p>`;
  const p = await page(html);
  p.api.setNotes([
    // A selection's text: the soft breaks read as spaces, the emphasis is plain text.
    { id: 'q', kind: 'passage', action: 'fix', status: 'open', quote: 'quokka smiles at every visitor', startLine: 1, endLine: 7 },
    { id: 'gone', kind: 'passage', action: 'fix', status: 'open', quote: 'not in the text', startLine: 9, endLine: 9 },
  ]);
  const marks = [...p.root.querySelectorAll('mark[data-qnv-note="q"]')];
  assert.equal(marks.map((m) => m.textContent).join('|'), 'quokka| smiles\nat every visitor');
  assert.equal(marks[0].parentElement.tagName, 'EM');
  // The passage's words are its mark: no band over the blocks of its lines.
  const [first, second, third] = p.root.querySelectorAll('p');
  assert.deepEqual([first, second].map((e) => e.classList.contains('qnv-noted')), [false, false]);
  assert.equal(second.getAttribute('data-qnv-notes'), 'q');
  // A note whose quote is not found keeps the block's band.
  assert.ok(third.classList.contains('qnv-noted'));
  assert.equal(p.root.querySelectorAll('mark[data-qnv-note="gone"]').length, 0);
  // Any piece of the mark opens its note, also while the passage is still selected, as it
  // is right after the note was written; the end of a drag over it opens nothing.
  const range = p.doc.createRange();
  range.selectNodeContents(second);
  p.win.getSelection().addRange(range);
  const press = (type, x) => marks[1].dispatchEvent(new p.win.MouseEvent(type, { bubbles: true, clientX: x, clientY: 30 }));
  const sent = p.posted.length;
  press('mousedown', 10);
  press('click', 60);
  assert.equal(p.posted.length, sent, 'a drag opened a note');
  press('mousedown', 60);
  press('click', 61);
  assert.deepEqual(p.posted.at(-1), { type: 'note', id: 'q' });
  p.win.getSelection().removeAllRanges();
  // Cleared, the text comes back whole.
  p.api.setNotes([]);
  assert.equal(second.textContent, 'The quokka smiles\nat every visitor and\nwaves. Then six more\nlines of text follow\nhere and end\nnow.');
  assert.equal(p.root.querySelectorAll('mark').length, 0);
});

test('folding at the reading position', async () => {
  const p = await page();
  at(p, 8); // in "Code"
  assert.equal(p.api.foldAtReading('close'), true);
  const pre = p.root.querySelector('pre');
  assert.ok(pre.classList.contains('qnv-fold-hidden'));
  assert.ok(!p.root.querySelector('#table').classList.contains('qnv-fold-hidden'));
  at(p, 6);
  assert.equal(p.api.foldAtReading('toggle'), true);
  assert.ok(!pre.classList.contains('qnv-fold-hidden'));
  assert.equal(p.api.foldAtReading('closeAll'), true);
  assert.ok(p.root.querySelector('#code').classList.contains('qnv-fold-hidden'), 'h2 hidden under folded h1');
  p.api.scrollToAnchor('deep');
  assert.ok(!p.root.querySelector('#deep').classList.contains('qnv-fold-hidden'), 'a jump opens its folds');
  assert.equal(p.api.foldAtReading('openAll'), true);
  assert.equal(p.root.querySelectorAll('.qnv-fold-hidden').length, 0);
  assert.equal(p.api.foldAtReading('sideways'), false);
  const none = await page('<p data-sourcepos="1:1-1:2">no headings</p>');
  assert.equal(none.api.foldAtReading('toggle'), false);
});

test('the seven copy kinds', async () => {
  const cases = [
    [3, 'markdown', { type: 'copySection', id: 'intro', rich: false }],
    [3, 'rich', { type: 'copySection', id: 'intro', rich: true }],
    [8, 'code', { type: 'copy', text: 'let cat = 1;' }],
    [14, 'csv', { type: 'copy', text: 'a,"b, c"\r\n"say ""hi""",x y' }],
    [14, 'tsv', { type: 'copy', text: 'a\tb, c\nsay "hi"\tx y' }],
    [36, 'svg', null],
    [36, 'png', { type: 'copyImage', rect: { x: 0, y: 0, width: 600, height: 100 } }],
  ];
  for (const [line, kind, want] of cases) {
    const p = await page();
    at(p, line);
    assert.equal(p.api.copyAtReading(kind), true, kind);
    const msg = p.posted.at(-1);
    if (want) assert.deepEqual(msg, want, kind);
    else assert.match(msg.text, /^<svg xmlns="http:\/\/www.w3.org\/2000\/svg" viewBox="0 0 10 10"><rect/, kind);
  }
  const plain = await page('<p data-sourcepos="1:1-1:3">text</p>');
  for (const kind of ['markdown', 'code', 'csv', 'svg', 'png', 'html']) assert.equal(plain.api.copyAtReading(kind), false, kind);
});

test('tabs: remembered titles, clicks report every group', async () => {
  const two = DOC + TABS.replace(/data-sourcepos="(\d+):(\d+)-(\d+)/g, (m, a, c, b) => `data-sourcepos="${Number(a) + 100}:${c}-${Number(b) + 100}`);
  const p = await page(two);
  const groups = p.root.querySelectorAll('div.qnv-tabs');
  const shown = () => [...groups].map((g) => g.querySelector('div.qnv-tab[data-qnv-shown]').getAttribute('data-title'));
  assert.deepEqual(shown(), ['Mac', 'Mac']);
  p.api.setTabs(['Linux', null]);
  assert.deepEqual(shown(), ['Linux', 'Mac']);
  p.api.setTabs([42, 'Nope']);
  assert.deepEqual(shown(), ['Linux', 'Mac']);
  groups[1].querySelector('[data-qnv-tabbar] button').click();
  assert.deepEqual(p.posted.at(-1), { type: 'tabs', selected: ['Linux', 'Linux'] });
  await p.api.apply(two, null, [], null);
  assert.deepEqual(shown(), ['Linux', 'Linux'], 'the last choice applies to new content');
});

test('the context target names the section by id and line, and flags headings and images', async () => {
  const p = await page(DOC + '<p data-sourcepos="42:1-42:9"><img src="x.png" alt="x"></p>');
  const menu = (el) => {
    el.dispatchEvent(new p.win.MouseEvent('contextmenu', { bubbles: true, cancelable: true }));
    return p.posted.filter((m) => m.type === 'contextTarget').at(-1);
  };
  const onHeading = menu(p.root.querySelector('#code'));
  assert.deepEqual(onHeading.section, { id: 'code', line: 6 });
  assert.equal(onHeading.heading, true);
  assert.equal(onHeading.image, undefined);
  const inList = menu(p.root.querySelector('li'));
  assert.deepEqual(inList.section, { id: 'deep', line: 28 });
  assert.equal(inList.heading, undefined);
  const onImage = menu(p.root.querySelector('img'));
  assert.equal(onImage.image, true);
  assert.deepEqual(onImage.section, { id: 'diagram', line: 34 });
});

test('reading position, restore and snapshots', async () => {
  const p = await page(paragraphs(40, 3));
  p.api.scrollToLine(21);
  assert.deepEqual(p.api.readingPosition(), { line: 21, offset: 0 });
  const left = p.api.restorePosition({ line: 41, offset: 0.5 });
  assert.equal(left.line, 21);
  assert.equal(p.api.readingPosition().line, 41);
  assert.equal(p.api.restorePosition(9999, 0), null);
  const region = p.api.beginSnapshot(null);
  assert.deepEqual(Object.keys(region), ['token', 'left', 'width', 'top', 'height']);
  assert.deepEqual(p.api.beginSnapshot(null), { busy: true });
  assert.equal(await p.api.snapshotShow(region.token + 1, 0), false);
  assert.equal(await p.api.snapshotShow(region.token, 400), true);
  p.api.endSnapshot(region.token);
  const sec = await page();
  assert.equal(sec.api.beginSnapshot('missing'), null);
  const r = sec.api.beginSnapshot('code');
  assert.equal(r.height, (12 - 6) * LINE_PX);
});

test('settings reach the page; bad values are ignored', async () => {
  const p = makePage();
  const root = p.doc.documentElement;
  p.api.setReading({ '--qnv-measure': '60ch', '--qnv-font-body': 'x; } body { color: red', color: 'red' });
  assert.equal(root.style.getPropertyValue('--qnv-measure'), '60ch');
  assert.equal(root.style.getPropertyValue('--qnv-font-body'), '');
  p.api.setTableOptions({ wide: true, zebra: false, tint: 'yes' });
  assert.deepEqual(['wide', 'zebra', 'tint'].map((k) => root.classList.contains(`qnv-table-${k}`)), [true, false, false]);
  p.api.setTheme({ id: 'paper', kind: 'light', css: 'body{}', effect: 'none' });
  assert.equal(p.doc.getElementById('qnv-theme').textContent, 'body{}');
  // The attribute the theme's CSS is scoped under, and the kind pinning the tokens.
  assert.deepEqual([root.getAttribute('data-qnv-theme'), root.getAttribute('data-theme')], ['paper', 'light']);
  p.api.setTheme({ id: 'custom:My Theme', kind: 'sideways', css: '', effect: 'none' });
  assert.deepEqual([root.getAttribute('data-qnv-theme'), root.hasAttribute('data-theme')], ['custom:My Theme', false]);
  p.api.setTheme(null);
  assert.equal(p.doc.getElementById('qnv-theme').textContent, '');
  assert.deepEqual([root.hasAttribute('data-qnv-theme'), root.hasAttribute('data-theme')], [false, false]);
  p.api.setLanguage('de-CH');
  assert.equal(root.lang, 'de-CH');
  p.api.setLanguage(null);
  assert.equal(root.hasAttribute('lang'), false);
  p.api.setStrings({ belowOther: '{n} more below', aboveOne: 5 });
  assert.equal(p.view.state.strings.belowOther, '{n} more below');
  assert.equal(p.view.state.strings.aboveOne, '{n} change above');
  p.api.setChangeHold('nonsense');
  assert.equal(p.view.state.hold, 'fade');
});

test('remote images stay blocked until allowed; local ones resolve against the base', async () => {
  const p = makePage();
  await p.api.apply('<p data-sourcepos="1:1-1:9"><img src="https://x.test/a.png"><img src="http://x.test/b.png"><img src="pic.png"></p>', 'http://127.0.0.1/fs/home/u/docs/', [], null);
  const imgs = p.root.querySelectorAll('img');
  assert.deepEqual([imgs[0].getAttribute('src'), imgs[1].getAttribute('src'), imgs[2].getAttribute('src')], [null, null, 'http://127.0.0.1/fs/home/u/docs/pic.png']);
  assert.deepEqual(p.posted.at(-1), { type: 'remoteImages', blocked: 2 });
  p.api.setRemoteImages(true);
  assert.equal(imgs[0].getAttribute('src'), '/remote?u=https%3A%2F%2Fx.test%2Fa.png');
  assert.equal(imgs[1].getAttribute('src'), null, 'plain http never loads');
});

test('a refused local image stands as its alt text until it loads again', async () => {
  const p = makePage();
  await p.api.apply('<p data-sourcepos="1:1-1:9"><img src="out.png" alt=" A chart "><img src="zero.png"><img src="ok.png" alt="fine"></p>', 'http://127.0.0.1/fs/home/u/docs/', [], null);
  const [out, zero, ok] = p.root.querySelectorAll('img');
  const fail = (img) => img.dispatchEvent(new p.win.Event('error'));
  fail(out);
  fail(out); // a second failure adds no second placeholder
  fail(zero);
  const shown = () => [...p.root.querySelectorAll('.qnv-image-missing')].map((e) => e.textContent);
  assert.deepEqual(shown(), ['A chart', 'Image']);
  assert.ok(out.classList.contains('qnv-image-failed') && !ok.classList.contains('qnv-image-failed'));
  assert.equal(out.nextSibling.className, 'qnv-image-missing');
  out.dispatchEvent(new p.win.Event('load'));
  assert.deepEqual(shown(), ['Image']);
  assert.ok(!out.classList.contains('qnv-image-failed'));
  // A blocked remote image has no address to fail with.
  await p.api.apply('<p data-sourcepos="1:1-1:9"><img src="https://x.test/a.png"></p>', 'http://127.0.0.1/fs/home/u/docs/', [], null);
  fail(p.root.querySelector('img'));
  assert.deepEqual(shown(), []);
});

test('comparison asks for the old HTML once and shows previous blocks', async () => {
  const p = await page();
  const changes = [{ kind: 'modified', startLine: 3, endLine: 4, oldStartLine: 3, oldEndLine: 3 }];
  assert.deepEqual(p.api.setCompare({ changes }), { needsOld: true });
  assert.deepEqual(p.api.setCompare({ oldHTML: '<p data-sourcepos="3:1-3:5">Old text</p>', changes }), { needsOld: false });
  assert.equal(p.root.querySelector('[data-qnv-previous] p').textContent, 'Old text');
  assert.deepEqual(p.api.setCompare({ changes }), { needsOld: false });
  p.api.clearCompare();
  assert.equal(p.root.querySelectorAll('[data-qnv-compare], [data-qnv-previous]').length, 0);
});

test('message limits', () => {
  assert.equal(withinLimits({ type: 'copy', text: 'x'.repeat(10_000_000) }), true);
  assert.equal(withinLimits({ type: 'x', label: 'x'.repeat(64_001) }), false);
  assert.equal(withinLimits({ type: 'x', label: 'é'.repeat(32_001) }), false);
  assert.equal(clipUtf8('aé'.repeat(40000), 64000).length <= 64000, true);
  assert.equal(new TextEncoder().encode(clipUtf8('€'.repeat(30000), 64000)).length, 63999);
});

// Markup as the core's finishing pass writes it for an annotated code block and
// for collapsible admonitions.
const ANNOTATED = `<div class="qnv-annotated" data-sourcepos="1:1-6:0">
<pre data-sourcepos="1:1-4:3" data-lang="py"><code>x = 1  # <button type="button" class="qnv-annotation" data-n="1" aria-label="Annotation 1" aria-expanded="false"></button>
y = 2  # <button type="button" class="qnv-annotation" data-n="2" aria-label="Annotation 2" aria-expanded="false"></button>
z = 3  # <button type="button" class="qnv-annotation" data-n="3" aria-label="Annotation 3" aria-expanded="false"></button>
</code></pre>
<ol class="qnv-annotations" data-sourcepos="5:1-6:0">
<li data-sourcepos="5:1-5:10" dir="auto">Note one.</li>
<li data-sourcepos="6:1-6:10" dir="auto">Note two.</li>
</ol>
</div>
<details class="markdown-alert markdown-alert-tip" data-sourcepos="8:1-10:9">
<summary class="markdown-alert-title">Closed</summary>
<p data-sourcepos="10:3-10:9" dir="auto">Hidden.</p>
</details>
`;

test('annotation markers open and close their own notes', async () => {
  const p = await page(ANNOTATED);
  const markers = [...p.root.querySelectorAll('button.qnv-annotation')];
  const notes = [...p.root.querySelectorAll('ol.qnv-annotations > li')];
  const open = () => notes.map((li) => li.hasAttribute('data-qnv-open'));
  const expanded = () => markers.map((b) => b.getAttribute('aria-expanded'));
  const cases = [
    [1, [false, true], ['false', 'true', 'false']],
    [0, [true, true], ['true', 'true', 'false']],
    [1, [true, false], ['true', 'false', 'false']],
    [2, [true, false], ['true', 'false', 'false']], // marker 3 has no note
  ];
  for (const [i, wantOpen, wantExpanded] of cases) {
    markers[i].click();
    assert.deepEqual([open(), expanded()], [wantOpen, wantExpanded], `click on marker ${i + 1}`);
  }
  assert.equal(p.api.copyAtReading('code'), true);
  assert.deepEqual(p.posted.at(-1), { type: 'copy', text: 'x = 1  # \ny = 2  # \nz = 3  # ' });
});

test('a collapsible admonition folds at the reading position', async () => {
  const p = await page(ANNOTATED);
  const box = p.root.querySelector('details');
  at(p, 10);
  const cases = [['open', true], ['toggle', false], ['toggle', true], ['close', false]];
  for (const [action, want] of cases) {
    assert.equal(p.api.foldAtReading(action), true, action);
    assert.equal(box.open, want, action);
  }
});

test('web and mail links open only on the reader\'s own clicks', async () => {
  const p = await page(`<p data-sourcepos="1:1-1:40"><a href="https://example.org/x">web</a> <a href="HTTP://example.org/">caps</a> <a href="mailto:a@example.org">mail</a></p>`);
  for (const a of p.root.querySelectorAll('a')) {
    const before = p.posted.length;
    const ev = new p.win.MouseEvent('click', { bubbles: true, cancelable: true });
    a.dispatchEvent(ev);
    // A click a script makes is not the reader's: nothing opens, nothing is sent, and the
    // browser's own activation is stopped too.
    assert.equal(ev.defaultPrevented, true, a.getAttribute('href'));
    assert.equal(p.posted.length, before, a.getAttribute('href'));
  }
});

test('diagram configuration keeps no style or address values', async () => {
  const { cleanDiagramConfig } = await import('../../src/shared/diagram-config.js');
  const cases = [
    // [source, expected]
    ['graph TD\n  A --> B', 'graph TD\n  A --> B'],
    ['%%{init: {"themeCSS": "a{b:url(https://x/)}"}}%%\ngraph TD', '\ngraph TD'],
    ['%%{init: {"theme": "forest", "flowchart": {"curve": "basis", "htmlLabels": true}}}%%\ngraph TD',
      '%%{init: {"flowchart":{"curve":"basis"}}}%%\ngraph TD'],
    ["%%{initialize: {'er': {'fill': 'red;background:url(//h/x)', 'layoutDirection': 'LR'}}}%%\nerDiagram",
      '%%{init: {"er":{"layoutDirection":"LR"}}}%%\nerDiagram'],
    ['%%{init: {"sequence": {"actorFontFamily": "x", "mirrorActors": false}}}%%\nsequenceDiagram',
      '%%{init: {"sequence":{"mirrorActors":false}}}%%\nsequenceDiagram'],
    ['%%{init: {"__proto__": {"x": 1}, "themeVariables": {"primaryColor": "#fff"}}}%%\ngraph TD', '\ngraph TD'],
    ['%%{init: not json}%%\ngraph TD', '\ngraph TD'],
    ['%%{wrap}%%\nsequenceDiagram', '%%{wrap}%%\nsequenceDiagram'],
    ['---\ntitle: T\nconfig:\n  themeCSS: "x"\n  theme: dark\n---\ngraph TD', '---\ntitle: T\n---\ngraph TD'],
  ];
  for (const [source, expected] of cases) assert.equal(cleanDiagramConfig(source), expected, source);
});

test('remote images are judged as the browser resolves their addresses, and counted once each', async () => {
  const base = 'qnv-preview://app/fs/home/u/docs/';
  // [source, the web address it names, or null for a file of the document]
  const forms = [
    ['https://x.test/a.png', 'https://x.test/a.png'],
    [' https://x.test/b.png', 'https://x.test/b.png'],
    ['\thttps://x.test/c.png', 'https://x.test/c.png'],
    ['ht\ntps://x.test/d.png ', 'https://x.test/d.png'],
    ['\u0001HTTPS://X.test/e.png', 'https://x.test/e.png'],
    ['//x.test/f.png', 'https://x.test/f.png'],
    [' //x.test/g.png', 'https://x.test/g.png'],
    ['\\\\x.test\\h.png', 'https://x.test/h.png'],
    ['http://x.test/i.png', 'http://x.test/i.png'],
    ['pic.png', null],
    ['./sub/pic.png', null],
    ['/abs/pic.png', null],
    ['../up.png', null],
    ['data:image/png;base64,AAAA', null],
  ];
  const html = forms.map(([src], i) => `<img data-i="${i}" src="${src.replace(/&/g, '&amp;').replace(/"/g, '&quot;')}">`).join('')
    + '<img src="https://x.test/a.png"><img src=" https://x.test/a.png">';
  const p = makePage();
  await p.api.apply(`<p data-sourcepos="1:1-1:9">${html}</p>`, base, [], null);
  const verdict = (img) => img.getAttribute('data-qnv-remote');
  for (const [src, web] of forms) {
    const img = p.root.querySelector(`img[data-i="${forms.findIndex((f) => f[0] === src)}"]`);
    assert.equal(verdict(img) !== null, web !== null, JSON.stringify(src));
    // The browser's own reading of the address, once its scheme is explicit, is the same.
    if (web) assert.equal(new URL(src.trim().startsWith('//') || src.trim().startsWith('\\\\') ? 'https:' + src.trim() : src, base).href, web);
  }
  const distinct = new Set(forms.map((f) => f[1]).filter(Boolean)).size;
  assert.deepEqual(p.posted.filter((m) => m.type === 'remoteImages').at(-1), { type: 'remoteImages', blocked: distinct });
  p.api.setRemoteImages(true);
  const loaded = [...p.root.querySelectorAll('img')].map((i) => i.getAttribute('src')).filter((s) => s && s.startsWith('/remote?u='));
  assert.deepEqual(new Set(loaded.map((s) => decodeURIComponent(s.slice(10)))),
    new Set(forms.map((f) => f[1]).filter((w) => w && w.startsWith('https:'))));
});
