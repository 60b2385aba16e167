// Folding sections under their headings, and collapsible admonitions.
const HEADING = /^H([1-6])$/;

export function headingLevel(el) {
  const m = el && HEADING.exec(el.tagName);
  return m ? Number(m[1]) : 0;
}

// Headings of the content's top level, where sections can fold.
export function sectionHeadings(root) {
  return [...root.children].filter((el) => headingLevel(el) > 0);
}

// The heading whose section holds `block` (a top-level element or inside one).
export function sectionOf(root, block) {
  let top = block;
  while (top && top.parentElement && top.parentElement !== root) top = top.parentElement;
  if (!top || top.parentElement !== root) return null;
  for (let el = top; el; el = el.previousElementSibling) if (headingLevel(el) > 0) return el;
  return null;
}

// Recomputes which top-level elements are hidden by folded headings.
export function applyFolds(root) {
  let hideBelow = 7; // level of the folded heading that hides, 7 = none
  for (const el of root.children) {
    const level = headingLevel(el);
    if (level > 0 && level <= hideBelow) hideBelow = 7;
    const hidden = hideBelow < 7;
    el.classList.toggle('qnv-fold-hidden', hidden);
    if (level > 0 && !hidden && el.classList.contains('qnv-folded')) hideBelow = level;
  }
}

export function setFolded(heading, folded) {
  heading.classList.toggle('qnv-folded', folded);
  heading.setAttribute('aria-expanded', folded ? 'false' : 'true');
}

// One fold action; true when it acted on something.
export function fold(root, readingBlock, action) {
  const headings = sectionHeadings(root);
  if (action === 'openAll' || action === 'closeAll') {
    if (headings.length === 0) return false;
    for (const h of headings) setFolded(h, action === 'closeAll');
    applyFolds(root);
    return true;
  }
  if (!['toggle', 'open', 'close'].includes(action)) return false;
  // A collapsible admonition is a details element; the page's own boxes (an
  // earlier version of a block) are not the reader's to fold.
  const details = readingBlock && readingBlock.closest && readingBlock.closest('details:not([data-qnv-generated])');
  if (details && root.contains(details)) {
    details.open = action === 'toggle' ? !details.open : action === 'open';
    return true;
  }
  const heading = readingBlock && (headingLevel(readingBlock) > 0 && readingBlock.parentElement === root
    ? readingBlock : sectionOf(root, readingBlock));
  if (!heading) return false;
  const folded = action === 'toggle' ? !heading.classList.contains('qnv-folded') : action === 'close';
  setFolded(heading, folded);
  applyFolds(root);
  return true;
}

// Opens the folds that hide `el`, so a jump or a find match can be seen.
export function reveal(root, el) {
  let top = el;
  while (top && top.parentElement && top.parentElement !== root) top = top.parentElement;
  if (!top || !top.classList.contains('qnv-fold-hidden')) return;
  let need = 7;
  for (let h = top.previousElementSibling; h; h = h.previousElementSibling) {
    const level = headingLevel(h);
    if (level > 0 && level < need) {
      if (h.classList.contains('qnv-folded')) setFolded(h, false);
      need = level;
    }
  }
  applyFolds(root);
}
