// What the block at the reading position gives for each copy kind.
export const COPY_KINDS = ['markdown', 'rich', 'code', 'csv', 'tsv', 'svg', 'png'];

function cellText(cell) {
  return cell.textContent.replace(/\s+/g, ' ').trim();
}

export function tableRows(table) {
  return [...table.querySelectorAll('tr')].map((tr) => [...tr.children].filter((c) => c.tagName === 'TD' || c.tagName === 'TH').map(cellText));
}

// RFC 4180: fields with a comma, quote or line break are quoted, quotes doubled.
export function toCsv(rows) {
  return rows.map((r) => r.map((f) => (/[",\r\n]/.test(f) ? `"${f.replace(/"/g, '""')}"` : f)).join(',')).join('\r\n');
}

// Tab-separated: tabs and line breaks inside a field become spaces.
export function toTsv(rows) {
  return rows.map((r) => r.map((f) => f.replace(/[\t\r\n]/g, ' ')).join('\t')).join('\n');
}

export function codeText(pre) {
  const code = pre.querySelector('code') || pre;
  let text = '';
  for (const node of code.childNodes) {
    if (node.nodeType === 1 && node.matches('.qnv-code-title,[data-qnv-chrome],button.qnv-annotation')) continue;
    text += node.textContent;
  }
  return text.replace(/\n$/, '');
}

// The nearest element of a kind at or after the reading block, within the
// visible part of the page when the page has a layout.
export function nearest(root, readingBlock, selector, visible) {
  if (!readingBlock) return null;
  const own = readingBlock.closest(selector);
  if (own && root.contains(own)) return own;
  const inside = readingBlock.querySelector(selector);
  if (inside) return inside;
  for (const el of root.querySelectorAll(selector)) {
    if (el.compareDocumentPosition(readingBlock) & 2 /* el follows the block */ && visible(el)) return el;
  }
  return null;
}
