// Source lines of the rendered blocks. The core writes "data-sourcepos" as
// "startLine:startCol-endLine:endCol" on every block it renders.

const SOURCEPOS = /^(\d+):\d+-(\d+):\d+$/;

export function lineRange(el) {
  const raw = el.getAttribute && el.getAttribute('data-sourcepos');
  if (!raw) return null;
  const m = SOURCEPOS.exec(raw);
  if (!m) return null;
  const start = Number(m[1]);
  const end = Math.max(start, Number(m[2]));
  if (!Number.isSafeInteger(start) || start < 1) return null;
  return { start, end };
}

// Children of `parent` that carry a source position, looking through wrappers
// that carry none (a tab group's tabs, a details body), in document order.
export function positionedChildren(parent) {
  const out = [];
  const stack = [];
  let node = parent.firstElementChild;
  for (;;) {
    while (node) {
      if (node.hasAttribute('data-sourcepos')) {
        if (lineRange(node)) out.push(node);
        node = node.nextElementSibling;
      } else if (node.firstElementChild && !isGenerated(node)) {
        stack.push(node.nextElementSibling);
        node = node.firstElementChild;
      } else {
        node = node.nextElementSibling;
      }
    }
    if (stack.length === 0) break;
    node = stack.pop();
  }
  return out;
}

// Elements the page adds itself (marks, tab bars, rendered diagrams' chrome).
export function isGenerated(el) {
  return el.hasAttribute && el.hasAttribute('data-qnv-generated');
}

// Every positioned block in document order, with its range.
export function allBlocks(root) {
  const list = [];
  for (const el of root.querySelectorAll('[data-sourcepos]')) {
    const r = lineRange(el);
    if (r) list.push({ el, start: r.start, end: r.end });
  }
  return list;
}

// The innermost block whose range holds `line`, or the nearest block after
// it, or the last block.
export function blockForLine(root, line) {
  let best = null;
  let after = null;
  let last = null;
  for (const b of allBlocks(root)) {
    last = b;
    if (b.start <= line && line <= b.end) {
      if (!best || (b.end - b.start) <= (best.end - best.start)) best = b;
    } else if (b.start > line && !after) {
      after = b;
    }
  }
  return best || after || last;
}

// Top-level placement: for a sorted list of line ranges, the blocks that the
// range covers, descending only where a block is larger than the range, so
// that one walk places every range (10,000 marks stay linear in practice).
export function placeRanges(root, ranges, onBlock) {
  const sorted = ranges
    .map((r, i) => ({ start: r.start, end: Math.max(r.start, r.end), i }))
    .sort((a, b) => a.start - b.start || a.end - b.end);
  const stack = [{ parent: root, items: sorted }];
  let guard = 0;
  while (stack.length) {
    const { parent, items } = stack.pop();
    if (++guard > 1_000_000) break;
    const children = positionedChildren(parent);
    let lo = 0;
    for (const child of children) {
      const r = lineRange(child);
      while (lo < items.length && items[lo].end < r.start) lo++;
      const hits = [];
      for (let k = lo; k < items.length && items[k].start <= r.end; k++) {
        if (items[k].end >= r.start) hits.push(items[k]);
      }
      if (hits.length === 0) continue;
      const covers = hits.some((h) => h.start <= r.start && h.end >= r.end);
      const inner = covers ? [] : positionedChildren(child);
      if (covers || inner.length === 0) {
        onBlock(child, hits.map((h) => h.i));
      } else {
        stack.push({ parent: child, items: hits });
      }
    }
  }
}
