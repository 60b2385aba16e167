// The page's functions (the global quarnelView) and the reader's gestures.
import { makePoster, clipUtf8, SMALL_LIMIT } from './bridge.js';
import { DEFAULT_STRINGS, mergeStrings, counted } from './strings.js';
import { lineRange, blockForLine, allBlocks } from './blocks.js';
import { cleanChanges, placeMarks, clearMarks, stepTarget } from './marks.js';
import { cleanNotes, placeNotes, clearNotes } from './notes.js';
import { fold, reveal, sectionOf, headingLevel, applyFolds } from './fold.js';
import { setupTabs, applySelected, selectedTitles } from './tabs.js';
import { toggleAnnotation } from './annotations.js';
import { COPY_KINDS, tableRows, toCsv, toTsv, codeText, nearest } from './copy.js';
import { Finder } from './find.js';
import { KeyEngine } from './keymap.js';
import * as geo from './geometry.js';
import { runLocalCommand, KeyOverlays } from './keys.js';

const HOLDS = { fade: 4000, slow: 12000, scroll: 0, update: 0 };
const MAX_HTML = 64 * 1024 * 1024;
const CODE_REF = /^([\w.\-/]+\.[A-Za-z0-9]{1,8})(?::(\d{1,7}))?$/;

export function createView({ doc = document, win = window, post = makePoster(win), makeWorker = null, enhance = {} } = {}) {
  const root = doc.getElementById('qnv-content');
  const html = doc.documentElement;
  const s = {
    strings: { ...DEFAULT_STRINGS },
    remoteImages: false,
    diagrams: true,
    active: true,
    annotatable: true,
    hold: 'fade',
    pill: true,
    base: null,
    changes: [],
    changeEls: [],
    unreadPlaced: false,
    unreadEls: [],
    compare: null, // { oldHTML, changes, els }
    notes: [],
    noteEls: new Map(),
    tabs: [],
    snapshot: null,
    snapshotToken: 0,
    readingLine: 0,
    following: true,
    anchorHold: null,
    holdTimer: null,
    hasContent: false,
  };
  const finder = new Finder(root, { makeWorker, onReveal: (el) => { reveal(root, el); el.scrollIntoView({ block: 'center' }); } });
  const keys = new KeyEngine({ onCommand: (c) => onKeyCommand(c) });
  const overlays = new KeyOverlays({ doc, win, root, keys, post, view: null });

  function pos() { return geo.readingPosition(root, win); }
  function readingEl() { const b = geo.readingBlock(root, win); return b ? b.el : null; }
  function jumpFrom(p) { post('jump', { from: p }); }

  // --- content -------------------------------------------------------------

  function resolveUrl(value, base) {
    if (!value || value.startsWith('#') || /^(data|blob):/i.test(value)) return value;
    try { return new URL(value, base || doc.baseURI).href; } catch { return value; }
  }

  function remoteAddress(url) {
    return '/remote?u=' + encodeURIComponent(url);
  }

  // The web address an image's source names, as the browser would resolve it: C0
  // controls and spaces trimmed, tabs and newlines dropped, relative to the base. A
  // protocol-relative address ("//host/x.png") names the web, whatever the page's own
  // scheme is, so its scheme is made https. Null for the document's own files.
  function remoteImage(value, base) {
    const t = value.replace(/^[\u0000-\u0020]+|[\u0000-\u0020]+$/g, '').replace(/[\t\n\r]/g, '');
    const protocolRelative = /^[\\/]{2}/.test(t);
    // A relative source is one of the document's own files, whatever the base is.
    if (!protocolRelative && !/^[a-z][a-z0-9+.-]*:/i.test(t)) return null;
    let url;
    try { url = new URL(t, base || doc.baseURI); } catch { url = null; }
    const web = (u) => u && (u.protocol === 'http:' || u.protocol === 'https:');
    if (protocolRelative && !web(url)) {
      try { url = new URL('https:' + t); } catch { return null; }
    }
    return web(url) ? url : null;
  }

  function prepareImages(scope) {
    const blocked = new Set();
    for (const img of scope.querySelectorAll('img')) {
      const src = img.getAttribute('src') || img.getAttribute('data-qnv-remote') || '';
      const remote = src ? remoteImage(src, s.base) : null;
      if (remote) {
        if (s.remoteImages && remote.protocol === 'https:') {
          img.setAttribute('src', remoteAddress(remote.href));
          img.removeAttribute('data-qnv-remote');
          img.classList.remove('qnv-remote-blocked');
        } else {
          img.setAttribute('data-qnv-remote', src);
          img.removeAttribute('src');
          img.classList.add('qnv-remote-blocked');
          blocked.add(remote.href);
        }
      } else if (src) {
        img.setAttribute('src', resolveUrl(src, s.base));
      }
      img.loading = 'lazy';
      img.decoding = 'async';
    }
    // The same image shown twice is one image to allow.
    return blocked.size;
  }

  function prepareLinks(scope) {
    for (const a of scope.querySelectorAll('a[href]')) {
      const href = a.getAttribute('href');
      if (!href.startsWith('#')) a.setAttribute('data-qnv-href', href);
    }
    for (const code of scope.querySelectorAll('code')) {
      if (code.closest('pre, a')) continue;
      const m = CODE_REF.exec(code.textContent.trim());
      if (m && m[1].includes('/')) {
        code.classList.add('qnv-code-ref');
        code.setAttribute('data-qnv-code-ref', m[1]);
        code.setAttribute('data-qnv-code-line', m[2] || '0');
        code.tabIndex = 0;
      }
    }
  }

  function enhanceContent() {
    setupTabs(root, () => { s.tabs = selectedTitles(root); post('tabs', { selected: s.tabs }); });
    applySelected(root, s.tabs);
    for (const h of root.querySelectorAll(':scope > h1, :scope > h2, :scope > h3, :scope > h4, :scope > h5, :scope > h6')) {
      h.setAttribute('aria-expanded', 'true');
    }
    if (enhance.math) enhance.math(root);
    if (enhance.diagrams && s.diagrams) enhance.diagrams(root, diagramHooks);
  }

  function placeAllMarks(changes, unread) {
    clearMarks(root, 'change');
    s.changes = changes;
    s.changeEls = placeMarks(root, changes, 'change', s.strings);
    root.setAttribute('data-qnv-hold', s.hold);
    armHold();
    let placed = 0;
    if (!s.unreadPlaced && unread.length > 0) {
      s.unreadEls = placeMarks(root, unread, 'unread', s.strings);
      s.unreadPlaced = true;
      placed = s.unreadEls.length;
    } else {
      s.unreadEls = [];
    }
    return placed;
  }

  function armHold() {
    if (s.holdTimer) win.clearTimeout(s.holdTimer);
    s.holdTimer = null;
    const ms = HOLDS[s.hold];
    if (ms > 0 && s.changeEls.length) {
      s.holdTimer = win.setTimeout(() => {
        for (const el of s.changeEls) el.classList.add('qnv-change-faded');
      }, ms);
    }
  }

  async function apply(htmlText, base, changes, unread) {
    const text = typeof htmlText === 'string' ? htmlText : '';
    const tpl = doc.createElement('template');
    if (text.length > MAX_HTML) {
      const p = doc.createElement('p');
      p.className = 'qnv-too-large';
      p.textContent = 'This document is too large to show.';
      tpl.content.appendChild(p);
    } else {
      tpl.innerHTML = text;
    }
    // What math needs is in before the document replaces the one shown, so that no frame
    // shows its TeX source.
    const mathReady = enhance.mathReady ? enhance.mathReady(tpl.content) : null;
    if (mathReady) await mathReady;
    s.base = typeof base === 'string' && base ? base : null;
    const keep = s.hasContent ? geo.readingAnchor(root, win) : null;
    const blocked = prepareImages(tpl.content);
    prepareLinks(tpl.content);
    finder.marks = [];
    root.replaceChildren(tpl.content);
    s.hasContent = true;
    enhanceContent();
    const placed = placeAllMarks(cleanChanges(changes), cleanChanges(unread));
    s.noteEls = placeNotes(root, s.notes);
    if (s.compare) showCompare();
    if (s.readingLine > 0) highlightReading(s.readingLine);
    if (finder.query) {
      const status = await finder.find(finder.query, finder.options);
      post('find', status);
    }
    if (keep) geo.scrollToAnchor(root, win, keep);
    if (blocked > 0) post('remoteImages', { blocked });
    updatePill();
    return { unread: placed };
  }

  // --- pill: changes above and below ----------------------------------------

  let pill = null;
  function updatePill() {
    if (!pill) {
      pill = doc.createElement('div');
      pill.id = 'qnv-pill';
      pill.setAttribute('data-qnv-chrome', '');
      pill.hidden = true;
      doc.body.appendChild(pill);
      pill.addEventListener('click', () => stepUnread(1, 1, true));
    }
    const els = s.unreadEls.length ? s.unreadEls : s.changeEls;
    if (!s.pill || els.length === 0 || html.classList.contains('qnv-snapshot')) { pill.hidden = true; return; }
    let above = 0;
    let below = 0;
    for (const el of els) {
      const r = el.getBoundingClientRect();
      if (r.bottom < 0) above++;
      else if (r.top > win.innerHeight) below++;
    }
    if (above === 0 && below === 0) { pill.hidden = true; return; }
    pill.textContent = below > 0
      ? counted(s.strings, 'belowOne', 'belowOther', below)
      : counted(s.strings, 'aboveOne', 'aboveOther', above);
    pill.hidden = false;
  }

  // --- stepping -------------------------------------------------------------

  function stepAmong(els, direction, count) {
    const target = stepTarget(els.filter((e) => e.isConnected), readingEl(), direction, count);
    if (!target) return false;
    reveal(root, target);
    const from = pos();
    geo.scrollToElement(win, target);
    jumpFrom(from);
    return true;
  }

  function stepUnread(direction, count, orChanges = false) {
    const els = s.unreadEls.length || !orChanges ? s.unreadEls : s.changeEls;
    stepAmong(els, direction, count);
  }

  // --- comparison -------------------------------------------------------------

  let oldDoc = null;
  function oldBlocks(start, end) {
    if (!s.compare || s.compare.oldHTML === null) return [];
    if (!oldDoc) {
      oldDoc = doc.createElement('template');
      oldDoc.innerHTML = s.compare.oldHTML;
    }
    const out = [];
    for (const el of oldDoc.content.children) {
      const r = lineRange(el);
      if (r && r.end >= start && r.start <= end) out.push(el);
    }
    return out;
  }

  function showCompare() {
    clearMarks(root, 'compare');
    for (const el of root.querySelectorAll('[data-qnv-previous]')) el.remove();
    s.compare.els = placeMarks(root, s.compare.changes, 'compare', s.strings);
    s.compare.changes.forEach((c) => {
      if (c.kind === 'added' || c.oldStart === undefined) return;
      const olds = oldBlocks(c.oldStart, c.oldEnd ?? c.oldStart);
      if (!olds.length) return;
      const at = s.compare.els.find((el) => {
        const r = lineRange(el);
        if (c.kind === 'removed') return el.hasAttribute('data-qnv-compare-removed') && (!r || r.start >= c.start);
        return r && r.start <= c.end && r.end >= c.start && el.getAttribute('data-qnv-compare') === c.kind;
      });
      if (!at) return;
      const box = doc.createElement('details');
      box.setAttribute('data-qnv-previous', '');
      box.setAttribute('data-qnv-generated', '');
      box.className = 'qnv-previous';
      const sum = doc.createElement('summary');
      sum.textContent = s.strings.showPrevious;
      box.appendChild(sum);
      for (const o of olds) {
        const copy = o.cloneNode(true);
        for (const e of [copy, ...copy.querySelectorAll('[data-sourcepos],[id]')]) { e.removeAttribute('data-sourcepos'); e.removeAttribute('id'); }
        box.appendChild(copy);
      }
      prepareImages(box);
      at.parentNode.insertBefore(box, at.nextSibling);
    });
  }

  function setCompare(comparison) {
    const c = comparison && typeof comparison === 'object' ? comparison : {};
    if (!s.compare) s.compare = { oldHTML: null, changes: [], els: [] };
    if (typeof c.oldHTML === 'string' && c.oldHTML.length <= MAX_HTML) {
      s.compare.oldHTML = c.oldHTML;
      oldDoc = null;
    }
    s.compare.changes = cleanChanges(c.changes);
    if (s.hasContent) showCompare();
    return { needsOld: s.compare.oldHTML === null };
  }

  function clearCompare() {
    clearMarks(root, 'compare');
    for (const el of root.querySelectorAll('[data-qnv-previous]')) el.remove();
    s.compare = null;
    oldDoc = null;
  }

  // --- reading aloud ---------------------------------------------------------

  function highlightReading(line) {
    for (const el of root.querySelectorAll('.qnv-reading')) el.classList.remove('qnv-reading');
    for (const m of root.querySelectorAll('mark.qnv-reading-word')) unwrapMark(m);
    const n = Math.trunc(Number(line));
    s.readingLine = Number.isFinite(n) && n > 0 ? n : 0;
    if (!s.readingLine) { s.following = true; return; }
    const b = blockForLine(root, s.readingLine);
    if (!b) return;
    b.el.classList.add('qnv-reading');
    if (s.following) { reveal(root, b.el); b.el.scrollIntoView({ block: 'center' }); }
  }

  function unwrapMark(m) {
    const p = m.parentNode;
    while (m.firstChild) p.insertBefore(m.firstChild, m);
    p.removeChild(m);
    p.normalize();
  }

  function highlightReadingWord(word) {
    for (const m of root.querySelectorAll('mark.qnv-reading-word')) unwrapMark(m);
    const block = root.querySelector('.qnv-reading');
    if (!block || typeof word !== 'string' || !word.trim()) return;
    const w = word.trim().slice(0, 200);
    const walker = doc.createTreeWalker(block, 4);
    let node;
    while ((node = walker.nextNode())) {
      const at = node.data.indexOf(w);
      if (at < 0) continue;
      const range = doc.createRange();
      range.setStart(node, at);
      range.setEnd(node, at + w.length);
      const mark = doc.createElement('mark');
      mark.className = 'qnv-reading-word';
      range.surroundContents(mark);
      return;
    }
  }

  // --- selection and notes --------------------------------------------------

  function lineOfNode(node) {
    let el = node && (node.nodeType === 1 ? node : node.parentElement);
    while (el && el !== root) {
      const r = lineRange(el);
      if (r) return r;
      el = el.parentElement;
    }
    return null;
  }

  function selectionNote() {
    const sel = win.getSelection();
    if (!sel || sel.rangeCount === 0 || sel.isCollapsed) return null;
    const range = sel.getRangeAt(0);
    if (!root.contains(range.commonAncestorContainer)) return null;
    const quote = clipUtf8(sel.toString().trim(), SMALL_LIMIT);
    if (!quote) return null;
    const a = lineOfNode(range.startContainer);
    const b = lineOfNode(range.endContainer);
    if (!a) return null;
    const rect = geo.rectObject(range.getBoundingClientRect());
    return { quote, startLine: a.start, endLine: Math.max(a.start, b ? b.end : a.end), kind: 'selection', rect };
  }

  function blockNote(el) {
    const r = lineRange(el);
    if (!r) return null;
    return {
      quote: clipUtf8(el.textContent.replace(/\s+/g, ' ').trim(), SMALL_LIMIT),
      startLine: r.start,
      endLine: r.end,
      kind: 'block',
      rect: geo.rectObject(el.getBoundingClientRect()),
    };
  }

  function annotateReadingBlock() {
    if (!s.annotatable) return false;
    const el = readingEl();
    const note = el && blockNote(el);
    if (!note) return false;
    post('annotate', note);
    return true;
  }

  // --- copying --------------------------------------------------------------

  function copyAtReading(kind) {
    if (!COPY_KINDS.includes(kind)) return false;
    const el = readingEl();
    if (!el) return false;
    const visible = (e) => geo.isVisible(win, e) || win.innerHeight === 0;
    if (kind === 'markdown' || kind === 'rich') {
      const heading = headingLevel(el) && el.parentElement === root ? el : sectionOf(root, el);
      if (!heading || !heading.id) return false;
      return post('copySection', { id: heading.id, rich: kind === 'rich' });
    }
    if (kind === 'code') {
      const pre = nearest(root, el, 'pre:not([data-qnv-diagram])', visible);
      return pre ? post('copy', { text: codeText(pre) }) : false;
    }
    if (kind === 'csv' || kind === 'tsv') {
      const table = nearest(root, el, 'table', visible);
      if (!table) return false;
      const rows = tableRows(table);
      return post('copy', { text: kind === 'csv' ? toCsv(rows) : toTsv(rows) });
    }
    const diagram = nearest(root, el, '[data-qnv-diagram] svg, .qnv-diagram svg', visible);
    if (!diagram) return false;
    if (kind === 'svg') return post('copy', { text: serializeSvg(diagram) });
    const r = diagram.getBoundingClientRect();
    if (!(r.width > 0 && r.height > 0)) return false;
    return post('copyImage', { rect: geo.rectObject(r) });
  }

  function serializeSvg(svg) {
    // The serializer writes the SVG namespace itself for elements in it.
    return new win.XMLSerializer().serializeToString(svg);
  }

  // --- snapshots --------------------------------------------------------------

  function beginSnapshot(section) {
    if (s.snapshot) return { busy: true };
    let region;
    const contentRect = root.getBoundingClientRect();
    if (typeof section === 'string') {
      const heading = section ? doc.getElementById(section) : null;
      if (!heading || !root.contains(heading)) return null;
      reveal(root, heading);
      const level = headingLevel(heading) || 7;
      let end = null;
      let top = heading;
      while (top.parentElement && top.parentElement !== root) top = top.parentElement;
      for (let el = top.nextElementSibling; el; el = el.nextElementSibling) {
        const l = headingLevel(el);
        if (l > 0 && l <= level) { end = el; break; }
      }
      const hr = heading.getBoundingClientRect();
      const bottom = end ? end.getBoundingClientRect().top : contentRect.bottom;
      region = { left: contentRect.left, width: contentRect.width, top: hr.top + win.scrollY, height: Math.max(0, bottom - hr.top) };
    } else {
      region = { left: 0, width: win.innerWidth, top: win.scrollY, height: win.innerHeight };
    }
    s.snapshotToken += 1;
    s.snapshot = { token: s.snapshotToken, scroll: win.scrollY };
    html.classList.add('qnv-snapshot');
    updatePill();
    return { token: s.snapshotToken, ...region };
  }

  function endSnapshot(token) {
    if (!s.snapshot || Number(token) !== s.snapshot.token) return;
    const back = s.snapshot.scroll;
    s.snapshot = null;
    html.classList.remove('qnv-snapshot');
    win.scrollTo({ top: back, behavior: 'instant' });
    updatePill();
  }

  function frame() {
    return new Promise((resolve) => {
      if (typeof win.requestAnimationFrame === 'function') win.requestAnimationFrame(() => resolve());
      else win.setTimeout(resolve, 16);
    });
  }

  async function snapshotShow(token, y) {
    if (!s.snapshot || Number(token) !== s.snapshot.token) return false;
    const top = Number(y);
    if (!Number.isFinite(top)) return false;
    // A strip already in view needs one frame for the snapshot styles; a scrolled one a
    // second, for the scrolled layers.
    const moved = Math.abs(win.scrollY - Math.max(0, top)) >= 0.5;
    win.scrollTo({ top: Math.max(0, top), behavior: 'instant' });
    await frame();
    if (moved) await frame();
    return s.snapshot !== null && Number(token) === s.snapshot.token;
  }

  // --- keys -----------------------------------------------------------------

  function onKeyCommand(c) {
    if (!c.local || c.command === 'cancel') {
      const body = { command: c.command, count: c.count };
      if (c.register) body.register = c.register;
      if (c.arg) body.arg = c.arg;
      post('key', body);
      if (!c.local) return;
    }
    runLocalCommand(c, ctx);
  }

  const ctx = {
    root, win, doc, keys, overlays, post, pos, readingEl, jumpFrom,
    fold: (action) => fold(root, readingEl(), action),
    scrollToLine: (line) => { const b = geo.scrollToLine(root, win, line); if (b) reveal(root, b.el); return b; },
    marks: new Map(),
  };
  overlays.ctx = ctx;

  // --- the functions the application calls -----------------------------------

  const api = {
    apply,
    setRemoteImages(value) {
      s.remoteImages = value === true;
      if (s.remoteImages && s.hasContent) prepareImages(root);
    },
    setTheme(theme) {
      let style = doc.getElementById('qnv-theme');
      if (!style) {
        style = doc.createElement('style');
        style.id = 'qnv-theme';
        doc.head.appendChild(style);
      }
      const t = theme && typeof theme === 'object' ? theme : null;
      style.textContent = t && typeof t.css === 'string' ? t.css.slice(0, 2_000_000) : '';
      const pick = (v) => (typeof v === 'string' && /^[\w-]{0,64}$/.test(v) ? v : '');
      // The theme's CSS is scoped under data-qnv-theme; data-theme pins the design tokens
      // to the theme's kind. Ids of themes from files ("custom:My Theme") hold more than
      // word characters; an attribute value cannot break out of the selector anyway.
      const id = t && typeof t.id === 'string' && t.id.length <= 256 && !/[\u0000-\u001f]/.test(t.id) ? t.id : '';
      const kind = t && (t.kind === 'light' || t.kind === 'dark') ? t.kind : '';
      const set = (name, value) => (value ? html.setAttribute(name, value) : html.removeAttribute(name));
      set('data-qnv-theme', id);
      set('data-theme', kind);
      set('data-theme-effect', t ? pick(t.effect) : '');
      if (enhance.refresh) enhance.refresh(root, diagramHooks);
    },
    setAccent(light, dark) {
      const ok = (v) => typeof v === 'string' && /^#[0-9a-fA-F]{3,8}$|^(rgb|hsl)a?\([\d\s.,%/]+\)$/.test(v);
      if (ok(light)) html.style.setProperty('--qnv-system-accent-light', light);
      if (ok(dark)) html.style.setProperty('--qnv-system-accent-dark', dark);
    },
    setReading(variables) {
      if (!variables || typeof variables !== 'object') return;
      for (const [k, v] of Object.entries(variables)) {
        if (/^--qnv-[a-z0-9-]{1,60}$/.test(k) && typeof v === 'string' && v.length <= 2000 && !/[;{}<>]/.test(v)) html.style.setProperty(k, v);
      }
    },
    setCodeOptions(options) {
      const o = options && typeof options === 'object' ? options : {};
      html.classList.toggle('qnv-code-lines', o.lines === true);
      html.classList.toggle('qnv-code-wrap', o.wrap === true);
    },
    setTableOptions(options) {
      const o = options && typeof options === 'object' ? options : {};
      for (const k of ['wide', 'zebra', 'hover', 'sticky', 'tint']) html.classList.toggle(`qnv-table-${k}`, o[k] === true);
    },
    setPresenting(on) { html.classList.toggle('qnv-presenting', on === true); },
    setDiagramsEnabled(value) {
      const was = s.diagrams;
      s.diagrams = value === true;
      if (s.diagrams && !was && s.hasContent && enhance.diagrams) enhance.diagrams(root, diagramHooks);
    },
    refreshCharts() { if (enhance.refresh) enhance.refresh(root, diagramHooks); },
    reloadImages() { reloadImages(null); },
    imagesChanged(paths) { if (Array.isArray(paths)) reloadImages(new Set(paths.filter((p) => typeof p === 'string'))); },
    setTabs(selected) { s.tabs = Array.isArray(selected) ? selected.slice(0, 1000) : []; applySelected(root, s.tabs); },
    async find(query, options) { return finder.find(query, options); },
    findStep(direction, count) { return finder.step(direction, count); },
    findClear() { finder.clear(); },
    scrollToLine(line) { const n = Math.trunc(Number(line)); if (n > 0) ctx.scrollToLine(n); },
    restorePosition(line, offset) {
      let l = line;
      let o = offset;
      if (line && typeof line === 'object') { l = line.line; o = line.offset; }
      const n = Math.trunc(Number(l));
      const off = Math.min(1, Math.max(0, Number(o) || 0));
      if (!(n > 0)) return null;
      const left = pos();
      const b = blockForLine(root, n);
      if (!b || n > b.end + 0 && allBlocks(root).every((x) => x.end < n)) return null;
      reveal(root, b.el);
      geo.scrollToElement(win, b.el, off);
      return left;
    },
    scrollToAnchor(id) {
      if (typeof id !== 'string') return;
      if (id === '') { win.scrollTo({ top: 0 }); return; }
      const el = doc.getElementById(id);
      if (el && root.contains(el)) { reveal(root, el); geo.scrollToElement(win, el); }
    },
    revealNote(id) {
      const el = s.noteEls.get(id);
      if (!el || !el.isConnected) return;
      reveal(root, el);
      for (const x of root.querySelectorAll('.qnv-note-revealed')) x.classList.remove('qnv-note-revealed');
      el.classList.add('qnv-note-revealed');
      el.scrollIntoView({ block: 'center' });
    },
    presentStep(direction) {
      const heads = [...root.children].filter((e) => { const l = headingLevel(e); return l > 0 && l <= 2; });
      if (!heads.length) return;
      const cur = readingEl();
      const dir = Number(direction) < 0 ? -1 : 1;
      const target = stepTarget(heads, cur && sectionOf(root, cur), dir, 1) || (dir > 0 ? null : heads[0]);
      if (target) geo.scrollToElement(win, target);
    },
    highlightReading,
    highlightReadingWord,
    followReading() {
      s.following = true;
      const el = root.querySelector('.qnv-reading');
      if (el) el.scrollIntoView({ block: 'center' });
    },
    stepUnread(direction, count) { stepUnread(direction, count); },
    stepCompare(direction) { if (s.compare) stepAmong(s.compare.els, direction, 1); },
    setCompare,
    clearCompare,
    foldAtReading(action) { return fold(root, readingEl(), action); },
    holdAnchor() { s.anchorHold = pos(); },
    releaseAnchor() {
      const p = s.anchorHold;
      s.anchorHold = null;
      if (p) geo.scrollToLine(root, win, p.line, p.offset);
    },
    setDisplay(state) {
      const o = state && typeof state === 'object' ? state : {};
      html.classList.toggle('qnv-reduce-transparency', o.reduceTransparency === true);
      html.classList.toggle('qnv-large-text', o.largeText === true);
    },
    setPillShown(on) { s.pill = on === true; updatePill(); },
    setLanguage(tag) {
      if (typeof tag === 'string' && /^[A-Za-z]{2,8}(-[A-Za-z0-9]{1,8})*$/.test(tag)) html.lang = tag;
      else html.removeAttribute('lang');
    },
    beginSnapshot,
    endSnapshot,
    snapshotShow,
    readingPosition: pos,
    selectionNote() { return selectionNote(); },
    selectionText() {
      const sel = win.getSelection();
      return sel ? clipUtf8(sel.toString(), SMALL_LIMIT) : '';
    },
    copyAtReading,
    annotateReadingBlock,
    annotateSelectedBlock() {
      const note = selectionNote();
      if (!note || !s.annotatable) return false;
      post('annotate', note);
      return true;
    },
    keyMessage(text) { overlays.toast(typeof text === 'string' ? text.slice(0, 500) : ''); },
    showLinkPreview(href, htmlText) { overlays.linkPreview(href, htmlText, s.base); },
    pinchDiagram(m) { if (enhance.pinch) enhance.pinch(Number(m)); },
    unlinkCodeRef(path, line) {
      for (const el of root.querySelectorAll('[data-qnv-code-ref]')) {
        if (el.getAttribute('data-qnv-code-ref') === path && Number(el.getAttribute('data-qnv-code-line')) === Number(line)) {
          el.removeAttribute('data-qnv-code-ref');
          el.classList.remove('qnv-code-ref');
          el.classList.add('qnv-code-ref-refused');
          el.removeAttribute('tabindex');
        }
      }
    },
    clearChanges() { clearMarks(root, 'change'); s.changeEls = []; updatePill(); },
    clearUnread() { clearMarks(root, 'unread'); s.unreadEls = []; updatePill(); },
    setNotes(notes) { s.notes = cleanNotes(notes); if (s.hasContent) s.noteEls = placeNotes(root, s.notes); },
    setChangeHold(hold) { if (hold in HOLDS) { s.hold = hold; root.setAttribute('data-qnv-hold', hold); armHold(); } },
    setActive(value) { s.active = value === true; html.classList.toggle('qnv-inactive', !s.active); },
    setAnnotatable(on) { s.annotatable = on === true; html.classList.toggle('qnv-read-only-notes', !s.annotatable); },
    setKeyTimeout(ms) { keys.setTimeout(ms); },
    setKeymap(json) {
      const error = keys.setKeymap(json);
      html.classList.toggle('qnv-keys-on', keys.keymap !== null);
      if (error) win.console && win.console.warn(error);
    },
    setStrings(strings) { s.strings = mergeStrings(s.strings, strings); updatePill(); },
  };

  function reloadImages(paths) {
    const stamp = Date.now().toString(36);
    for (const img of root.querySelectorAll('img[src]')) {
      const src = img.getAttribute('src');
      let url;
      try { url = new URL(src, doc.baseURI); } catch { continue; }
      if (paths) {
        const path = url.pathname.startsWith('/fs') ? decodeURIComponent(url.pathname.slice(3)) : null;
        if (!path || !paths.has(path)) continue;
      }
      if (url.pathname === '/remote') continue;
      url.searchParams.set('qnv-v', stamp);
      img.setAttribute('src', url.href);
    }
  }

  const diagramHooks = {
    post,
    strings: () => s.strings,
    // A diagram drawn after the text is in place changes the height of what is above the
    // reader: the block being read is put back where it was.
    keepPosition(change) {
      const p = s.hasContent && !s.snapshot ? geo.readingAnchor(root, win) : null;
      change();
      if (p) geo.scrollToAnchor(root, win, p);
    },
    base: () => s.base,
  };

  // An image the app refused or could not read stands as its alt text (or "Image"), as the
  // exports show a missing image; the image itself stays, hidden, so a reload after access
  // is granted can bring it back.
  function onImageFailed(ev) {
    const img = ev.target;
    if (!(img instanceof win.HTMLImageElement) || !root.contains(img) || !img.getAttribute('src')) return;
    img.classList.add('qnv-image-failed');
    const next = img.nextSibling;
    if (next instanceof win.Element && next.classList.contains('qnv-image-missing')) return;
    const span = doc.createElement('span');
    span.className = 'qnv-image-missing';
    span.textContent = (img.getAttribute('alt') || '').trim() || 'Image';
    img.after(span);
  }

  function onImageLoaded(ev) {
    const img = ev.target;
    if (!(img instanceof win.HTMLImageElement) || !img.classList.contains('qnv-image-failed')) return;
    img.classList.remove('qnv-image-failed');
    const next = img.nextSibling;
    if (next instanceof win.Element && next.classList.contains('qnv-image-missing')) next.remove();
  }

  // --- the reader's gestures ---------------------------------------------------

  function onClick(ev) {
    const t = ev.target;
    if (!(t instanceof win.Element)) return;
    const marker = t.closest('button.qnv-annotation');
    if (marker && root.contains(marker)) {
      toggleAnnotation(marker);
      return;
    }
    const heading = t.closest('h1,h2,h3,h4,h5,h6');
    if (heading && heading.parentElement === root && ev.offsetX < 0) {
      fold(root, heading, 'toggle');
      return;
    }
    const ref = t.closest('[data-qnv-code-ref]');
    if (ref) {
      post('codeRef', { path: ref.getAttribute('data-qnv-code-ref'), line: Number(ref.getAttribute('data-qnv-code-line')) || 0 });
      return;
    }
    const note = t.closest('[data-qnv-note], [data-qnv-notes]');
    const a = t.closest('a[href]');
    if (a && root.contains(a)) {
      // A web or mail link leaves by the browser's own link activation, which the host
      // hands to the desktop (a script navigation to it is refused there), and only on the
      // reader's own click, never on one a script made.
      if (externalScheme(linkHref(a))) {
        if (!ev.isTrusted && !syntheticAllowed) ev.preventDefault();
        return;
      }
      ev.preventDefault();
      followLink(a, ev);
      return;
    }
    // A click that ends a drag over the text selects, it does not open a note; a click that
    // stays where it was pressed opens the note under it, even inside the passage just
    // selected to write that note.
    const still = pressedAt && Math.abs(ev.clientX - pressedAt.x) < 4 && Math.abs(ev.clientY - pressedAt.y) < 4;
    if (note && root.contains(note) && (still || !win.getSelection().toString())) {
      const id = note.getAttribute('data-qnv-note') || note.getAttribute('data-qnv-notes').split(' ')[0];
      post('note', { id });
    }
  }

  function linkHref(a) { return a.getAttribute('data-qnv-href') || a.getAttribute('href') || ''; }

  function externalScheme(href) {
    const scheme = /^([a-z][a-z0-9+.-]*):/i.exec(href);
    const name = scheme ? scheme[1].toLowerCase() : '';
    return name === 'http' || name === 'https' || name === 'mailto';
  }

  // Set while a key the reader pressed activates a link hint: the anchor's click() is then
  // the reader's, and a web link goes the way a mouse click on it goes.
  let syntheticAllowed = false;
  function activateLink(a) {
    syntheticAllowed = true;
    try { a.click(); } finally { syntheticAllowed = false; }
  }
  ctx.activateLink = activateLink;

  function followLink(a, ev) {
    const href = linkHref(a);
    if (href.startsWith('#')) {
      const id = decodeURIComponent(href.slice(1));
      post('internalLink', { id });
      return;
    }
    // Only an address written with its own scheme leaves the document's
    // files; the host's navigation policy hands it to the system.
    const scheme = /^([a-z][a-z0-9+.-]*):/i.exec(href);
    if (scheme) {
      const name = scheme[1].toLowerCase();
      // Web and mail links leave by the browser's own activation (see onClick).
      if (externalScheme(href)) return;
      if (name !== 'javascript' && name !== 'data' && name !== 'blob') post('localLink', { href: clipUtf8(href, SMALL_LIMIT) });
      return;
    }
    if (ev && (ev.ctrlKey || ev.metaKey)) {
      post('key', { command: 'open-new-tab', count: 1, arg: clipUtf8(href, 8192) });
      return;
    }
    post('localLink', { href: clipUtf8(href, SMALL_LIMIT) });
  }
  ctx.followLink = followLink;

  let hoverTimer = null;
  function onOver(ev) {
    const a = ev.target instanceof win.Element && ev.target.closest('a[data-qnv-href]');
    if (hoverTimer) { win.clearTimeout(hoverTimer); hoverTimer = null; }
    if (!a || !root.contains(a)) return;
    const href = a.getAttribute('data-qnv-href');
    if (/^[a-z][a-z0-9+.-]*:/i.test(href) && !href.startsWith('qnv-preview:')) return;
    hoverTimer = win.setTimeout(() => post('linkPreview', { href: clipUtf8(href, SMALL_LIMIT) }), 500);
  }

  function onContextMenu(ev) {
    const t = ev.target instanceof win.Element ? ev.target : null;
    const el = t && t.closest('[data-sourcepos]');
    const target = {};
    const sel = selectionNote();
    if (sel) target.selection = sel;
    if (el && root.contains(el)) { const n = blockNote(el); if (n) target.block = n; }
    // The app reads the section as its heading's id and source line, and "heading" and
    // "image" as flags: whether the block under the pointer is a heading or an image.
    const heading = el && sectionOf(root, el);
    const range = heading && lineRange(heading);
    if (heading && heading.id && range) target.section = { id: heading.id, line: range.start };
    if (el && headingLevel(el) > 0) target.heading = true;
    const a = t && t.closest('a[href]');
    if (a) target.link = clipUtf8(a.getAttribute('data-qnv-href') || a.getAttribute('href'), SMALL_LIMIT);
    if (t && t.closest('img')) target.image = true;
    if (t && t.closest('.qnv-diagram')) target.diagram = true;
    post('contextTarget', target);
  }

  let scrollQueued = false;
  let lastSection;
  let lastLine = 0;
  let positionTimer = null;
  function onScroll() {
    if (scrollQueued) return;
    scrollQueued = true;
    const run = () => {
      scrollQueued = false;
      if (s.snapshot) return;
      updatePill();
      const el = readingEl();
      const heading = el && sectionOf(root, el);
      const id = heading && heading.id ? heading.id : null;
      if (id !== lastSection) { lastSection = id; post('section', id ? { id } : {}); }
      if (s.hold === 'scroll') fadeSeen();
      if (positionTimer) win.clearTimeout(positionTimer);
      positionTimer = win.setTimeout(() => {
        const p = pos();
        if (p.line !== lastLine) { lastLine = p.line; post('position', { line: p.line }); }
      }, 300);
    };
    if (typeof win.requestAnimationFrame === 'function') win.requestAnimationFrame(run);
    else win.setTimeout(run, 16);
  }

  function fadeSeen() {
    for (const el of s.changeEls) {
      const r = el.getBoundingClientRect();
      if (r.bottom < 0) el.classList.add('qnv-change-faded');
    }
  }

  function onUserScrollIntent() {
    if (s.readingLine > 0 && s.following) {
      s.following = false;
      post('readingFollow', { following: false });
    }
  }

  function onKeyDown(ev) {
    if (overlays.handleKey(ev)) { ev.preventDefault(); ev.stopPropagation(); return; }
    const t = ev.target;
    if (t instanceof win.Element && t.closest('input, textarea, select, [contenteditable]')) return;
    if (!s.active || html.classList.contains('qnv-snapshot')) return;
    if (keys.handle(ev)) { ev.preventDefault(); ev.stopPropagation(); }
  }

  let pressedAt = null;
  function onMouseDown(ev) { pressedAt = { x: ev.clientX, y: ev.clientY }; }

  function onMouseUp() {
    if (!s.annotatable) return;
    win.setTimeout(() => {
      const note = selectionNote();
      overlays.selectionButton(note, () => { const n = selectionNote(); if (n) post('annotate', n); });
    }, 0);
  }

  function install() {
    // Neither event bubbles: caught on the way down.
    root.addEventListener('error', onImageFailed, true);
    root.addEventListener('load', onImageLoaded, true);
    doc.addEventListener('click', onClick);
    doc.addEventListener('mouseover', onOver);
    doc.addEventListener('contextmenu', onContextMenu);
    doc.addEventListener('mousedown', onMouseDown);
    doc.addEventListener('mouseup', onMouseUp);
    win.addEventListener('keydown', onKeyDown, true);
    win.addEventListener('scroll', onScroll, { passive: true });
    win.addEventListener('wheel', onUserScrollIntent, { passive: true });
    win.addEventListener('touchmove', onUserScrollIntent, { passive: true });
  }

  return { api, install, state: s, finder, keys, post, ctx, applyFolds: () => applyFolds(root) };
}
