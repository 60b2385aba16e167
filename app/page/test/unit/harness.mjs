// A jsdom page with a simple layout: every positioned block is 20 px per
// source line, so reading positions and "in view" follow the line numbers.
import { JSDOM } from 'jsdom';
import { createView } from '../../src/preview/view.js';

export const LINE_PX = 20;

export function makePage({ height = 200 } = {}) {
  const dom = new JSDOM('<!doctype html><html><head></head><body><main id="qnv-content"></main></body></html>', { url: 'http://127.0.0.1/index.html', pretendToBeVisual: true });
  const win = dom.window;
  const doc = win.document;
  let scrollY = 0;
  Object.defineProperty(win, 'scrollY', { get: () => scrollY });
  Object.defineProperty(win, 'innerHeight', { get: () => height, configurable: true });
  win.scrollTo = (a, b) => { scrollY = Math.max(0, typeof a === 'object' ? Number(a.top) || 0 : Number(b) || 0); };
  win.scrollBy = (a) => { scrollY = Math.max(0, scrollY + (Number(a.top) || 0)); };
  win.Element.prototype.scrollIntoView = function () {
    const r = this.getBoundingClientRect();
    scrollY = Math.max(0, scrollY + r.top);
  };
  win.Element.prototype.getBoundingClientRect = function () {
    let el = this;
    while (el && !el.getAttribute?.('data-sourcepos')) el = el.parentElement;
    const m = el && /^(\d+):\d+-(\d+):\d+$/.exec(el.getAttribute('data-sourcepos'));
    if (!m || this.closest('.qnv-fold-hidden') || this.closest('[hidden]')) return new win.DOMRect(0, 0, 0, 0);
    const top = (Number(m[1]) - 1) * LINE_PX - scrollY;
    const h = (Number(m[2]) - Number(m[1]) + 1) * LINE_PX;
    return new win.DOMRect(0, top, 600, h);
  };
  const posted = [];
  const post = (type, members = {}) => { posted.push({ type, ...members }); return true; };
  const view = createView({ doc, win, post });
  view.install();
  return { dom, win, doc, view, api: view.api, posted, root: doc.getElementById('qnv-content'), scrollTo: (y) => { scrollY = y; } };
}

// Blocks of `n` lines each: <p data-sourcepos> with a text.
export function paragraphs(count, lines = 1, text = (i) => `Paragraph ${i}`) {
  let out = '';
  for (let i = 0; i < count; i++) {
    const start = i * (lines + 1) + 1;
    out += `<p data-sourcepos="${start}:1-${start + lines - 1}:10">${text(i)}</p>\n`;
  }
  return out;
}

export const tick = () => new Promise((r) => setTimeout(r, 0));
