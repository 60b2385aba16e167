// Change, unread and comparison marks on rendered blocks.
import { placeRanges, lineRange, positionedChildren } from './blocks.js';

const KINDS = new Set(['added', 'modified', 'removed']);
export const MAX_MARKS = 100_000;

// Change objects as the application sends them; anything malformed is skipped.
export function cleanChanges(list) {
  if (!Array.isArray(list)) return [];
  const out = [];
  for (const c of list.slice(0, MAX_MARKS)) {
    if (!c || typeof c !== 'object' || !KINDS.has(c.kind)) continue;
    const start = Number(c.startLine);
    const end = Number(c.endLine);
    if (!Number.isFinite(start) || start < 0) continue;
    const e = Number.isFinite(end) && end >= start ? end : start;
    const item = { kind: c.kind, start: Math.max(1, Math.trunc(start)), end: Math.max(1, Math.trunc(e)) };
    const os = Number(c.oldStartLine);
    const oe = Number(c.oldEndLine);
    if (Number.isFinite(os) && os >= 1) item.oldStart = Math.trunc(os);
    if (Number.isFinite(oe) && oe >= 1) item.oldEnd = Math.trunc(oe);
    out.push(item);
  }
  return out;
}

// Places marks of one family ("change", "unread", "compare") and returns the
// marked elements in document order. Removed blocks have no element of their
// own: a thin marker goes before the block that now stands at that line.
export function placeMarks(root, changes, family, strings) {
  const doc = root.ownerDocument;
  const marked = [];
  const present = changes.filter((c) => c.kind !== 'removed');
  placeRanges(root, present, (el, indexes) => {
    const kind = present[indexes[0]].kind;
    el.classList.add(`qnv-${family}`, `qnv-${family}-${kind}`);
    el.setAttribute(`data-qnv-${family}`, kind);
    marked.push(el);
  });
  const removed = changes.filter((c) => c.kind === 'removed');
  if (removed.length) {
    // A removed block has no element of its own: the block that now stands
    // at its line carries the mark above it (no elements are inserted, which
    // keeps 10,000 marks cheap).
    const tops = topBlocks(root);
    let tail = null;
    for (const c of removed) {
      let el = firstAtOrAfter(tops, c.start);
      if (!el) {
        if (!tail) {
          tail = doc.createElement('div');
          tail.className = 'qnv-removed-tail';
          tail.setAttribute('data-qnv-generated', '');
          tail.setAttribute('data-qnv-chrome', '');
          root.appendChild(tail);
        }
        el = tail;
      }
      el.classList.add(`qnv-${family}-removed-before`);
      el.setAttribute(`data-qnv-${family}-removed`, '');
      el.title = strings.removed;
    }
    return [...root.querySelectorAll(`[data-qnv-${family}], [data-qnv-${family}-removed]`)];
  }
  return marked;
}

function topBlocks(root) {
  return positionedChildren(root).map((el) => ({ el, start: lineRange(el).start }));
}

function firstAtOrAfter(tops, line) {
  let lo = 0;
  let hi = tops.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (tops[mid].start < line) lo = mid + 1;
    else hi = mid;
  }
  return tops[lo] ? tops[lo].el : null;
}

export function clearMarks(root, family) {
  for (const el of root.querySelectorAll(`[data-qnv-${family}], [data-qnv-${family}-removed]`)) {
    if (el.classList.contains('qnv-removed-tail')) {
      el.remove();
      continue;
    }
    if (el.hasAttribute(`data-qnv-${family}-removed`)) {
      el.removeAttribute(`data-qnv-${family}-removed`);
      el.removeAttribute('title');
    }
    el.removeAttribute(`data-qnv-${family}`);
    for (const c of [...el.classList]) if (c === `qnv-${family}` || c.startsWith(`qnv-${family}-`)) el.classList.remove(c);
  }
}

// The next marked element after (or before) the reading block, `count` steps on.
export function stepTarget(marked, readingEl, direction, count) {
  if (marked.length === 0) return null;
  const dir = Number(direction) < 0 ? -1 : 1;
  let n = Math.trunc(Number(count));
  if (!Number.isFinite(n) || n < 1) n = 1;
  let index = -1;
  if (readingEl) {
    for (let i = 0; i < marked.length; i++) {
      const pos = readingEl.compareDocumentPosition(marked[i]);
      const sameOrInside = marked[i] === readingEl || pos & 16 /* CONTAINED_BY */ || pos & 8;
      if (dir > 0 ? (pos & 4 && !sameOrInside) : (pos & 2 && !(pos & 8))) {
        if (dir > 0) { index = i + n - 1; break; }
        index = i;
      }
    }
    if (index < 0) return null;
    if (dir < 0) index -= n - 1;
  } else {
    index = dir > 0 ? n - 1 : marked.length - n;
  }
  if (index < 0) index = 0;
  if (index >= marked.length) index = marked.length - 1;
  return marked[index];
}
