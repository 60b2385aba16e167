// Where things are on screen, and the reading position: the block at the top
// of the view (a little below the edge) and how far into it the view starts.
import { allBlocks, blockForLine } from './blocks.js';

export const READING_MARGIN = 8;

export function readingBlock(root, win) {
  const y = READING_MARGIN;
  let inside = null;
  let below = null;
  for (const b of allBlocks(root)) {
    const r = b.el.getBoundingClientRect();
    if (r.height === 0 && r.width === 0) continue; // hidden
    if (r.top <= y && r.bottom > y) inside = b; // later = deeper
    else if (r.top > y && !below) below = b;
  }
  return inside || below || null;
}

export function readingPosition(root, win) {
  const b = readingBlock(root, win);
  if (!b) return { line: 1, offset: 0 };
  const r = b.el.getBoundingClientRect();
  const offset = r.height > 0 ? Math.min(1, Math.max(0, (READING_MARGIN - r.top) / r.height)) : 0;
  return { line: b.start, offset };
}

// The block being read and where its top is in the view, to the pixel. A position as a
// share of the block's height would lose the gap above a block that the reading margin falls
// into (the margin of a heading is tens of pixels), and the view would jump by it.
export function readingAnchor(root, win) {
  const b = readingBlock(root, win);
  return b ? { line: b.start, top: b.el.getBoundingClientRect().top } : null;
}

export function scrollToAnchor(root, win, anchor) {
  const b = blockForLine(root, anchor.line);
  if (!b) return null;
  // The engine keeps whole pixels of a fractional scroll offset, so the shift is rounded,
  // the same way up as down: a reload shifts by a height and a diagram drawn after it back
  // by the same height, and half a pixel each way must come out even.
  const raw = b.el.getBoundingClientRect().top - anchor.top;
  const shift = Math.sign(raw) * Math.round(Math.abs(raw));
  if (shift !== 0) win.scrollTo({ top: Math.max(0, win.scrollY + shift), behavior: 'instant' });
  return b;
}

export function scrollToElement(win, el, offset = 0) {
  const r = el.getBoundingClientRect();
  const top = win.scrollY + r.top + r.height * offset - READING_MARGIN;
  win.scrollTo({ top: Math.max(0, top), behavior: 'instant' });
}

export function scrollToLine(root, win, line, offset = 0) {
  const b = blockForLine(root, line);
  if (!b) return null;
  scrollToElement(win, b.el, offset);
  return b;
}

export function isVisible(win, el) {
  const r = el.getBoundingClientRect();
  return r.bottom > 0 && r.top < win.innerHeight && (r.width > 0 || r.height > 0);
}

export function rectObject(r) {
  return { x: r.left, y: r.top, width: r.width, height: r.height };
}
