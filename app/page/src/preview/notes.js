// Review notes shown on the page: the blocks of each note's line range, and
// its quote inside them when it can be found.
import { placeRanges } from './blocks.js';

export const MAX_NOTES = 10_000;

export function cleanNotes(list) {
  if (!Array.isArray(list)) return [];
  const out = [];
  list.slice(0, MAX_NOTES).forEach((n, index) => {
    if (!n || typeof n !== 'object') return;
    const start = Math.trunc(Number(n.startLine));
    const endRaw = Math.trunc(Number(n.endLine));
    if (!Number.isFinite(start) || start < 1) return;
    out.push({
      id: typeof n.id === 'string' ? n.id.slice(0, 500) : `note-${index + 1}`,
      kind: typeof n.kind === 'string' ? n.kind.slice(0, 40) : 'note',
      action: typeof n.action === 'string' ? n.action.slice(0, 40) : 'note',
      status: typeof n.status === 'string' ? n.status.slice(0, 40) : 'open',
      orphaned: n.orphaned === true,
      quote: typeof n.quote === 'string' ? n.quote.slice(0, 5000) : '',
      start,
      end: Number.isFinite(endRaw) && endRaw >= start ? endRaw : start,
    });
  });
  return out;
}

export function clearNotes(root) {
  for (const mark of root.querySelectorAll('mark.qnv-note-quote')) {
    const parent = mark.parentNode;
    while (mark.firstChild) parent.insertBefore(mark.firstChild, mark);
    parent.removeChild(mark);
    parent.normalize();
  }
  for (const el of root.querySelectorAll('[data-qnv-notes]')) {
    el.removeAttribute('data-qnv-notes');
    el.removeAttribute('data-qnv-note-status');
    el.classList.remove('qnv-noted');
  }
}

// Marks the blocks of every note that is not orphaned and its quote inside
// them; returns, per note id, the first element that shows it. A note whose
// words are marked shows on them alone: the block's band is for notes that
// are not tied to words found in the text.
export function placeNotes(root, notes) {
  clearNotes(root);
  const shown = notes.filter((n) => !n.orphaned);
  const blocks = new Map();
  placeRanges(root, shown, (el, indexes) => {
    const ids = indexes.map((i) => shown[i].id);
    const prior = el.getAttribute('data-qnv-notes');
    el.setAttribute('data-qnv-notes', (prior ? prior + ' ' : '') + ids.join(' '));
    el.setAttribute('data-qnv-note-status', shown[indexes[0]].status);
    el.classList.add('qnv-noted');
    for (const i of indexes) {
      const id = shown[i].id;
      if (!blocks.has(id)) blocks.set(id, []);
      blocks.get(id).push(el);
    }
  });
  const first = new Map();
  const quoted = new Set();
  for (const note of shown) {
    const els = blocks.get(note.id);
    if (!els) continue;
    first.set(note.id, els[0]);
    const quote = note.quote.trim();
    if (!quote) continue;
    // The quote may lie in any block of the note's lines, not only the first.
    for (const el of els) {
      const mark = wrapQuote(el, quote, note.id);
      if (!mark) continue;
      first.set(note.id, mark);
      quoted.add(note.id);
      break;
    }
  }
  for (const el of root.querySelectorAll('.qnv-noted')) {
    const ids = el.getAttribute('data-qnv-notes').split(' ');
    if (ids.every((id) => quoted.has(id))) el.classList.remove('qnv-noted');
  }
  return first;
}

const SPACE = /\s/;

// Marks the first occurrence of `quote` in the text of `el`, across inline
// elements and line breaks: a selection's text joins what the page splits
// into several text nodes and writes a soft break as a space, so runs of
// white space match each other. Each text node's share of the passage gets
// its own mark; the first is returned.
function wrapQuote(el, quote, id) {
  const doc = el.ownerDocument;
  const walker = doc.createTreeWalker(el, 4);
  const nodes = [];
  const at = [];
  let text = '';
  let space = true;
  let node;
  while ((node = walker.nextNode())) {
    nodes.push(node);
    const data = node.data;
    for (let i = 0; i < data.length; i++) {
      if (SPACE.test(data[i])) {
        if (space) continue;
        space = true;
        text += ' ';
      } else {
        space = false;
        text += data[i];
      }
      at.push([node, i]);
    }
  }
  const wanted = quote.replace(/\s+/g, ' ').trim();
  const start = wanted ? text.indexOf(wanted) : -1;
  if (start < 0) return null;
  const [startNode, startOffset] = at[start];
  const [endNode, endOffset] = at[start + wanted.length - 1];
  let firstMark = null;
  let inside = false;
  for (const n of nodes) {
    if (n === startNode) inside = true;
    if (!inside) continue;
    const from = n === startNode ? startOffset : 0;
    const to = n === endNode ? endOffset + 1 : n.data.length;
    const piece = n.data.slice(from, to);
    if (piece.trim()) {
      let target = n;
      if (to < target.data.length) target.splitText(to);
      if (from > 0) target = target.splitText(from);
      const mark = doc.createElement('mark');
      mark.className = 'qnv-note-quote';
      mark.setAttribute('data-qnv-note', id);
      target.parentNode.insertBefore(mark, target);
      mark.appendChild(target);
      if (!firstMark) firstMark = mark;
    }
    if (n === endNode) break;
  }
  return firstMark;
}
