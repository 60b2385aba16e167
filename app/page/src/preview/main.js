// Entry of the preview page.
import { createView } from './view.js';

window.open = () => null;

let diagrams = null;
function loadDiagrams() {
  if (!diagrams) diagrams = import('./diagrams.js');
  return diagrams;
}

// KaTeX is five sixths of the page's script, and most documents have no math: it is read
// only once a document with math arrives. Every document shown while it loads waits for it,
// so they are shown in the order they came.
let math = null;
let mathLoad = null;
function mathReady(scope) {
  if (math) return null;
  if (!mathLoad) {
    if (!scope.querySelector('[data-math-style]')) return null;
    mathLoad = import('./math.js').then((m) => { math = m; }, () => { math = { renderMath() {} }; });
  }
  return mathLoad;
}

const hasDiagrams = (root) => root.querySelector('pre[data-lang="mermaid"], pre[data-lang="vega-lite"], pre[data-lang="vegalite"], figure[data-qnv-diagram]');

let gestures = false;
const view = createView({
  makeWorker: () => new Worker('find-worker.js'),
  enhance: {
    mathReady,
    math(root) { if (math) math.renderMath(root); },
    diagrams(root, hooks) {
      if (!hasDiagrams(root)) return;
      loadDiagrams().then((d) => {
        if (!gestures) { d.installDiagramGestures(root, hooks.post); gestures = true; }
        return d.drawDiagrams(root, hooks);
      }).catch(() => {});
    },
    refresh(root, hooks) {
      if (!root.querySelector('figure[data-qnv-diagram]')) return;
      loadDiagrams().then((d) => d.refreshCharts(root, hooks)).catch(() => {});
    },
    pinch(m) { if (diagrams) diagrams.then((d) => d.pinch(m)); },
  },
});
view.install();
// Without a theme of its own the page follows the colour scheme, and diagrams take their
// colours when drawn: draw them again when the scheme turns.
matchMedia('(prefers-color-scheme: dark)').addEventListener('change', () => {
  if (!document.documentElement.hasAttribute('data-theme')) view.api.refreshCharts();
});
window.quarnelView = Object.freeze({ ...view.api });
