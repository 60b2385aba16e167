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

// Marks the blocks of every note that is not orphaned; returns, per note id,
// the first element that shows it.
export function placeNotes(root, notes) {
  clearNotes(root);
  const shown = notes.filter((n) => !n.orphaned);
  const first = new Map();
  placeRanges(root, shown, (el, indexes) => {
    const ids = indexes.map((i) => shown[i].id);
    const prior = el.getAttribute('data-qnv-notes');
    el.setAttribute('data-qnv-notes', (prior ? prior + ' ' : '') + ids.join(' '));
    el.setAttribute('data-qnv-note-status', shown[indexes[0]].status);
    el.classList.add('qnv-noted');
    for (const i of indexes) {
      const note = shown[i];
      if (!first.has(note.id)) first.set(note.id, el);
    }
  });
  for (const note of shown) {
    const el = first.get(note.id);
    if (el && note.quote.trim()) {
      const mark = wrapQuote(el, note.quote.trim(), note.id);
      if (mark) first.set(note.id, mark);
    }
  }
  return first;
}

// Wraps the first occurrence of `quote` that lies inside one text node.
function wrapQuote(el, quote, id) {
  const doc = el.ownerDocument;
  const walker = doc.createTreeWalker(el, 4);
  let node;
  while ((node = walker.nextNode())) {
    const at = node.data.indexOf(quote);
    if (at < 0) continue;
    if (node.parentElement && node.parentElement.closest('mark.qnv-note-quote')) continue;
    const range = doc.createRange();
    range.setStart(node, at);
    range.setEnd(node, at + quote.length);
    const mark = doc.createElement('mark');
    mark.className = 'qnv-note-quote';
    mark.setAttribute('data-qnv-note', id);
    range.surroundContents(mark);
    return mark;
  }
  return null;
}
