// Diagrams and charts in the preview, loaded only when a document has one.
import { renderMermaid, renderVegaLite, withTimeout, RENDER_TIMEOUT_MS } from '../shared/diagram-render.js';

// The core marks a fenced block's language with data-lang (main.js looks for the same).
const SELECTOR = 'pre[data-lang="mermaid"], pre[data-lang="vega-lite"], pre[data-lang="vegalite"]';
let zoomed = null;
let zoomScale = 1;

function kindOf(pre) {
  return pre.getAttribute('data-lang') === 'mermaid' ? 'mermaid' : 'vega-lite';
}

// A theme's own kind wins over the colour scheme, as it does for the page's colours.
function isDark() {
  const kind = document.documentElement.getAttribute('data-theme');
  if (kind === 'dark' || kind === 'light') return kind === 'dark';
  return matchMedia('(prefers-color-scheme: dark)').matches;
}

function keep(hooks, change) {
  if (hooks && typeof hooks.keepPosition === 'function') hooks.keepPosition(change);
  else change();
}

// The drawing of a source in the page's current theme. A theme that turns while it is
// drawn would leave it in the old colours, so it is drawn again then.
async function drawSource(kind, source, base) {
  let r;
  for (let tries = 0; tries < 3; tries++) {
    const dark = isDark();
    r = await withTimeout(kind === 'mermaid' ? renderMermaid(source, { dark }) : renderVegaLite(source, { base }), RENDER_TIMEOUT_MS, 'The diagram');
    if (r.view) r.view.finalize();
    if (kind !== 'mermaid' || isDark() === dark) break;
  }
  return r;
}

function svgContent(svg) {
  const tpl = document.createElement('template');
  tpl.innerHTML = svg;
  return tpl.content;
}

async function drawOne(pre, hooks) {
  const source = (pre.querySelector('code') || pre).textContent;
  const kind = kindOf(pre);
  const figure = document.createElement('figure');
  figure.className = 'qnv-diagram';
  figure.setAttribute('data-qnv-diagram', kind);
  for (const a of ['data-sourcepos', 'data-qnv-change', 'data-qnv-unread', 'data-qnv-compare', 'data-qnv-notes', 'class']) {
    if (pre.hasAttribute(a) && a !== 'class') figure.setAttribute(a, pre.getAttribute(a));
  }
  for (const c of pre.classList) figure.classList.add(c);
  figure.draggable = true;
  try {
    const r = await drawSource(kind, source, hooks && hooks.base ? hooks.base() : null);
    if (!pre.isConnected) return;
    figure.appendChild(svgContent(r.svg));
    figure.setAttribute('data-qnv-source', source.slice(0, 1_000_000));
    keep(hooks, () => pre.replaceWith(figure));
  } catch (e) {
    if (!pre.isConnected) return;
    keep(hooks, () => {
      pre.classList.add('qnv-diagram-error');
      pre.setAttribute('data-qnv-error', String(e && e.message ? e.message : e).slice(0, 300));
    });
  }
}

export async function drawDiagrams(root, hooks) {
  const pres = [...root.querySelectorAll(SELECTOR)];
  for (const pre of pres) await drawOne(pre, hooks);
}

// Each drawn diagram again, in place (a drawing that fails now keeps the one it has), then
// any source still waiting to be drawn.
export async function refreshCharts(root, hooks) {
  for (const fig of [...root.querySelectorAll('figure[data-qnv-diagram]')]) {
    try {
      const r = await drawSource(fig.getAttribute('data-qnv-diagram'), fig.getAttribute('data-qnv-source') || '',
        hooks && hooks.base ? hooks.base() : null);
      if (fig.isConnected) keep(hooks, () => fig.replaceChildren(svgContent(r.svg)));
    } catch {
      // the last drawing stays
    }
  }
  return drawDiagrams(root, hooks);
}

export function installDiagramGestures(root, post) {
  root.addEventListener('dragstart', (ev) => {
    const fig = ev.target instanceof Element && ev.target.closest('figure[data-qnv-diagram]');
    if (!fig) return;
    const svg = fig.querySelector('svg');
    if (!svg) return;
    ev.preventDefault();
    const r = fig.getBoundingClientRect();
    post('dragDiagram', {
      svg: new XMLSerializer().serializeToString(svg),
      rect: { x: r.left, y: r.top, width: r.width, height: r.height },
      format: ev.altKey ? 'svg' : 'png',
    });
  });
  root.addEventListener('dblclick', (ev) => {
    const fig = ev.target instanceof Element && ev.target.closest('figure[data-qnv-diagram]');
    if (fig) openZoom(fig, post);
  });
  root.addEventListener('mouseover', (ev) => sideways(ev, post, true));
  root.addEventListener('mouseout', (ev) => sideways(ev, post, false));
}

let sidewaysOn = false;
function sideways(ev, post, entering) {
  const el = ev.target instanceof Element && ev.target.closest('pre, .qnv-table-scroll, table, figure[data-qnv-diagram]');
  const scrolls = !!el && el.scrollWidth > el.clientWidth + 1;
  const now = entering && scrolls;
  if (now !== sidewaysOn) {
    sidewaysOn = now;
    post('sideways', { value: now });
  }
}

function openZoom(fig, post) {
  closeZoom(post);
  const svg = fig.querySelector('svg');
  if (!svg) return;
  const layer = document.createElement('div');
  layer.className = 'qnv-diagram-zoom';
  layer.setAttribute('data-qnv-chrome', '');
  const inner = svg.cloneNode(true);
  layer.appendChild(inner);
  layer.addEventListener('click', () => closeZoom(post));
  document.body.appendChild(layer);
  zoomed = { layer, inner };
  zoomScale = 1;
  post('diagramZoom', { open: true });
  document.addEventListener('keydown', escClose, true);
  function escClose(ev) {
    if (ev.key === 'Escape') { ev.stopPropagation(); ev.preventDefault(); closeZoom(post); document.removeEventListener('keydown', escClose, true); }
  }
}

function closeZoom(post) {
  if (!zoomed) return;
  zoomed.layer.remove();
  zoomed = null;
  post('diagramZoom', { open: false });
}

export function pinch(m) {
  if (!zoomed || !Number.isFinite(m)) return;
  zoomScale = Math.min(8, Math.max(0.25, zoomScale * (1 + m)));
  zoomed.inner.style.transform = `scale(${zoomScale})`;
}
