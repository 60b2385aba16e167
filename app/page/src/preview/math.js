// Math spans of the core's HTML ("data-math-style" inline or display).
import katex from 'katex';

export function renderMath(root) {
  for (const el of root.querySelectorAll('[data-math-style]')) {
    if (el.hasAttribute('data-qnv-math')) continue;
    const tex = el.textContent;
    if (tex.length > 20_000) continue;
    const display = el.getAttribute('data-math-style') === 'display';
    try {
      katex.render(tex, el, { displayMode: display, throwOnError: false, trust: false, strict: 'ignore', maxSize: 50, maxExpand: 1000 });
      el.setAttribute('data-qnv-math', '');
    } catch {
      // Left as the TeX source.
    }
  }
}
