// Drawing Mermaid and Vega-Lite sources to SVG (and PNG), shared by the
// preview page and the export page. No library may evaluate text as code:
// Mermaid runs at its strict security level with SVG-only labels, Vega
// evaluates expressions with its interpreter.
import mermaid from 'mermaid';
import * as vega from 'vega';
import { compile } from 'vega-lite';
import { expressionInterpreter } from 'vega-interpreter';
import { cleanDiagramConfig, THEME_ONLY_KEYS } from './diagram-config.js';

export const MAX_SOURCE = 1_000_000;
export const RENDER_TIMEOUT_MS = 20_000;

// The theme Mermaid was last set up with: its colours are fixed at set-up, so a page that
// turns dark sets it up again before drawing.
let mermaidDark = null;
let counter = 0;
// One drawing at a time: a set-up in the middle of another drawing would give that one
// the other theme's colours.
let mermaidQueue = Promise.resolve();

function setupMermaid(dark) {
  mermaid.initialize({
    startOnLoad: false,
    securityLevel: 'strict',
    htmlLabels: false,
    flowchart: { htmlLabels: false },
    theme: dark ? 'dark' : 'default',
    maxTextSize: MAX_SOURCE,
    suppressErrorRendering: true,
    // Mermaid's own list of keys a diagram may not set, and ours.
    secure: ['secure', 'securityLevel', 'startOnLoad', 'maxTextSize', 'suppressErrorRendering', 'maxEdges',
      ...THEME_ONLY_KEYS],
  });
  mermaidDark = dark;
}

function sizeOf(svgText, fallbackW = 0, fallbackH = 0) {
  const m = /viewBox="\s*[-\d.]+[\s,]+[-\d.]+[\s,]+([\d.]+)[\s,]+([\d.]+)\s*"/.exec(svgText);
  if (m) return { width: Number(m[1]), height: Number(m[2]) };
  const w = /<svg[^>]*\swidth="([\d.]+)/.exec(svgText);
  const h = /<svg[^>]*\sheight="([\d.]+)/.exec(svgText);
  return { width: w ? Number(w[1]) : fallbackW, height: h ? Number(h[1]) : fallbackH };
}

export function withTimeout(promise, ms, what) {
  let timer;
  return Promise.race([
    promise,
    new Promise((_, reject) => { timer = setTimeout(() => reject(new Error(`${what} took too long to draw`)), ms); }),
  ]).finally(() => clearTimeout(timer));
}

export async function renderMermaid(source, { dark = false } = {}) {
  if (typeof source !== 'string' || !source.trim()) throw new Error('The diagram is empty');
  if (source.length > MAX_SOURCE) throw new Error('The diagram is too large');
  const theme = dark === true;
  const cleaned = cleanDiagramConfig(source);
  const drawn = mermaidQueue.then(async () => {
    if (mermaidDark !== theme) setupMermaid(theme);
    await mermaid.parse(cleaned); // throws with the parser's message
    counter += 1;
    const { svg } = await mermaid.render(`qnv-mermaid-${counter}`, cleaned);
    return { svg, ...sizeOf(svg) };
  });
  mermaidQueue = drawn.catch(() => {});
  return drawn;
}

const REFUSED = 'Charts only use the data they carry';

function refusingLoader() {
  const loader = vega.loader();
  const refuse = async () => { loader.refused = true; throw new Error(REFUSED); };
  loader.refused = false;
  loader.load = refuse;
  loader.sanitize = refuse;
  return loader;
}

const UNREADABLE = "The chart's data file could not be read";

// A chart's data files from the document's folder: relative addresses resolve against the
// page's base and go to the page's own "/fs" route, which decides what may be read.
// Anything else, and every address without a base, is refused as before.
function folderLoader(base) {
  const loader = refusingLoader();
  let root;
  try { root = new URL(base); } catch { return loader; }
  // Compared by scheme and host: a custom scheme's origin is opaque ("null").
  const ours = (url) => url.protocol === root.protocol && url.host === root.host && url.pathname.startsWith('/fs/');
  loader.load = async (uri) => {
    let url;
    try { url = new URL(String(uri), root); } catch { url = null; }
    if (!url || !ours(url) || url.search || url.hash) { loader.refused = true; throw new Error(REFUSED); }
    let r;
    try { r = await fetch(url.href, { cache: 'no-store', credentials: 'omit' }); } catch { r = null; }
    if (!r || !r.ok) { loader.unreadable = true; throw new Error(UNREADABLE); }
    return r.text();
  };
  return loader;
}

export function vegaView(source, { base = null } = {}) {
  if (typeof source !== 'string' || !source.trim()) throw new Error('The chart is empty');
  if (source.length > MAX_SOURCE) throw new Error('The chart is too large');
  let spec;
  try {
    spec = JSON.parse(source);
  } catch (e) {
    throw new Error(`The chart is not valid JSON: ${e.message}`);
  }
  if (!spec || typeof spec !== 'object' || Array.isArray(spec)) throw new Error('The chart is not a Vega-Lite object');
  const compiled = compile(spec).spec;
  const runtime = vega.parse(compiled, null, { ast: true });
  const loader = base ? folderLoader(base) : refusingLoader();
  const view = new vega.View(runtime, { expr: expressionInterpreter, renderer: 'none', loader });
  view.qnvLoader = loader;
  return view;
}

export async function renderVegaLite(source, { base = null } = {}) {
  const view = vegaView(source, { base });
  await view.runAsync();
  // A chart whose data lies elsewhere, or could not be read, would come out empty: refuse it.
  if (view.qnvLoader.refused) { view.finalize(); throw new Error(REFUSED); }
  if (view.qnvLoader.unreadable) { view.finalize(); throw new Error(UNREADABLE); }
  const svg = await view.toSVG();
  return { svg, ...sizeOf(svg, view.width(), view.height()), view };
}

function base64Of(dataUrl) {
  const i = dataUrl.indexOf(',');
  return i >= 0 ? dataUrl.slice(i + 1) : '';
}

// PNG of an SVG at `scale` pixels per unit, as Base64; null when the engine
// refuses (for example a canvas it considers tainted).
export async function svgToPng(svg, width, height, scale = 2) {
  if (!(width > 0 && height > 0)) return null;
  const w = Math.min(16384, Math.ceil(width * scale));
  const h = Math.min(16384, Math.ceil(height * scale));
  const blob = new Blob([svg], { type: 'image/svg+xml' });
  const url = URL.createObjectURL(blob);
  try {
    const img = new Image();
    img.decoding = 'sync';
    await new Promise((resolve, reject) => {
      img.onload = resolve;
      img.onerror = () => reject(new Error('The drawing could not be turned into an image'));
      img.src = url;
    });
    const canvas = document.createElement('canvas');
    canvas.width = w;
    canvas.height = h;
    const g = canvas.getContext('2d');
    g.drawImage(img, 0, 0, w, h);
    return base64Of(canvas.toDataURL('image/png'));
  } catch {
    return null;
  } finally {
    URL.revokeObjectURL(url);
  }
}

export async function vegaPng(view, scale = 2) {
  try {
    const canvas = await view.toCanvas(scale);
    return base64Of(canvas.toDataURL('image/png'));
  } catch {
    return null;
  }
}
