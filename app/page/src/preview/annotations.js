// Code annotations as the core writes them: inside div.qnv-annotated, numbered
// button.qnv-annotation markers and, after the annotated block, the
// ol.qnv-annotations list whose item n is the note of marker n.

export function noteFor(marker) {
  const box = marker.closest('div.qnv-annotated');
  const n = Number(marker.getAttribute('data-n'));
  if (!box || !Number.isInteger(n) || n < 1) return null;
  const list = [...box.children].find((el) => el.tagName === 'OL' && el.classList.contains('qnv-annotations'));
  if (!list) return null;
  const items = [...list.children].filter((el) => el.tagName === 'LI');
  return items[n - 1] || null;
}

// Opens or closes the note of a marker; false when the marker has no note.
export function toggleAnnotation(marker) {
  const note = noteFor(marker);
  if (!note) return false;
  const open = marker.getAttribute('aria-expanded') !== 'true';
  marker.setAttribute('aria-expanded', open ? 'true' : 'false');
  note.toggleAttribute('data-qnv-open', open);
  return true;
}
