// The export page: draws one diagram per call for the exports.
import { renderMermaid, renderVegaLite, svgToPng, vegaPng, withTimeout, RENDER_TIMEOUT_MS } from '../shared/diagram-render.js';

async function render(source, kind) {
  if (kind === 'mermaid') {
    const r = await renderMermaid(source);
    const png = await svgToPng(r.svg, r.width, r.height);
    return png ? { svg: r.svg, png, width: r.width, height: r.height } : { svg: r.svg, width: r.width, height: r.height };
  }
  if (kind === 'vega-lite') {
    const r = await renderVegaLite(source);
    const png = await vegaPng(r.view);
    r.view.finalize();
    return png ? { svg: r.svg, png, width: r.width, height: r.height } : { svg: r.svg, width: r.width, height: r.height };
  }
  throw new Error(`Unknown diagram kind: ${String(kind).slice(0, 40)}`);
}

window.open = () => null;
window.qnvExport = Object.freeze({
  render: (source, kind) => withTimeout(render(source, kind), RENDER_TIMEOUT_MS, 'The diagram'),
});
