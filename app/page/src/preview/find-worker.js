// Runs find matches off the page's thread, so that a pattern that backtracks
// without end can be stopped by ending the worker.
import { matchTexts } from './find-core.js';

self.onmessage = (ev) => {
  const { id, texts, query, options } = ev.data || {};
  try {
    self.postMessage({ id, ...matchTexts(Array.isArray(texts) ? texts : [], query, options) });
  } catch (e) {
    self.postMessage({ id, matches: [], capped: false, error: String(e && e.message ? e.message : e) });
  }
};
