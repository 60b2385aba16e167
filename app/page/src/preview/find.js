// Find in page: highlights, counting and stepping.
import { matchTexts, compileQuery, TIME_BUDGET_MS } from './find-core.js';

const BLOCKS = 'p,li,h1,h2,h3,h4,h5,h6,td,th,pre,blockquote,dt,dd,figcaption,summary,div,section,table';
const SKIP = 'script,style,svg,math,.katex-mathml,.qnv-icon-label,[data-qnv-chrome]';

export function emptyStatus() {
  return { count: 0, current: 0, error: null, capped: false };
}

// Text nodes grouped by their block, so a match can cross inline markup but
// never two blocks.
export function textGroups(root) {
  const doc = root.ownerDocument;
  const walker = doc.createTreeWalker(root, 4 /* SHOW_TEXT */);
  const groups = [];
  let current = null;
  let node;
  while ((node = walker.nextNode())) {
    const parent = node.parentElement;
    if (!parent || parent.closest(SKIP)) continue;
    if (node.data.length === 0) continue;
    const block = parent.closest(BLOCKS) || root;
    if (!current || current.block !== block) {
      current = { block, nodes: [], text: '' };
      groups.push(current);
    }
    current.nodes.push({ node, start: current.text.length });
    current.text += node.data;
  }
  return groups;
}

export class Finder {
  constructor(root, { makeWorker = null, workerTimeoutMs = TIME_BUDGET_MS + 1000, onReveal = () => {} } = {}) {
    this.root = root;
    this.makeWorker = makeWorker;
    this.workerTimeoutMs = workerTimeoutMs;
    this.onReveal = onReveal;
    this.worker = null;
    this.generation = 0;
    this.query = '';
    this.options = {};
    this.marks = []; // per match: list of mark elements
    this.state = emptyStatus();
  }

  status() {
    return { ...this.state };
  }

  clear() {
    this.generation++;
    this.query = '';
    this.unwrap();
    this.state = emptyStatus();
  }

  unwrap() {
    const parents = new Set();
    for (const list of this.marks) {
      for (const mark of list) {
        const parent = mark.parentNode;
        if (!parent) continue;
        while (mark.firstChild) parent.insertBefore(mark.firstChild, mark);
        parent.removeChild(mark);
        parents.add(parent);
      }
    }
    for (const p of parents) p.normalize();
    this.marks = [];
  }

  async find(query, options) {
    const gen = ++this.generation;
    this.unwrap();
    this.query = typeof query === 'string' ? query : '';
    this.options = options && typeof options === 'object' ? { ...options } : {};
    if (this.query === '') {
      this.state = emptyStatus();
      return this.status();
    }
    const check = compileQuery(this.query, this.options);
    if (check.error) {
      this.state = { count: 0, current: 0, error: check.error, capped: false };
      return this.status();
    }
    const groups = textGroups(this.root);
    const texts = groups.map((g) => g.text);
    const result = await this.match(texts);
    if (gen !== this.generation) return this.status();
    if (result.error) {
      this.state = { count: 0, current: 0, error: result.error, capped: false };
      return this.status();
    }
    this.wrap(groups, result.matches);
    const count = this.marks.length;
    this.state = { count, current: 0, error: null, capped: result.capped };
    if (count > 0) this.select(this.firstInView());
    return this.status();
  }

  async match(texts) {
    if (!this.makeWorker) return matchTexts(texts, this.query, this.options);
    if (!this.worker) {
      try { this.worker = this.makeWorker(); } catch { this.worker = null; }
      if (!this.worker) return matchTexts(texts, this.query, this.options);
    }
    const worker = this.worker;
    const id = this.generation;
    return new Promise((resolve) => {
      const timer = setTimeout(() => {
        // The pattern runs away: end the worker; the next find starts a new one.
        worker.terminate();
        if (this.worker === worker) this.worker = null;
        resolve({ matches: [], capped: false, error: 'The pattern takes too long to search' });
      }, this.workerTimeoutMs);
      const onMessage = (ev) => {
        if (!ev.data || ev.data.id !== id) return;
        clearTimeout(timer);
        worker.removeEventListener('message', onMessage);
        resolve(ev.data);
      };
      worker.addEventListener('message', onMessage);
      worker.postMessage({ id, texts, query: this.query, options: this.options });
    });
  }

  wrap(groups, matches) {
    const doc = this.root.ownerDocument;
    // Segments per text node, remembered with their match number.
    const perNode = new Map();
    for (let i = 0; i < matches.length; i++) {
      const [g, start, end] = matches[i];
      const group = groups[g];
      if (!group) continue;
      for (const { node, start: ns } of group.nodes) {
        const ne = ns + node.data.length;
        if (ne <= start || ns >= end) continue;
        if (!perNode.has(node)) perNode.set(node, []);
        perNode.get(node).push([Math.max(start, ns) - ns, Math.min(end, ne) - ns, i]);
      }
    }
    const marks = matches.map(() => []);
    for (const [node, segs] of perNode) {
      const frag = doc.createDocumentFragment();
      const text = node.data;
      let at = 0;
      for (const [s, e, i] of segs) {
        if (s > at) frag.appendChild(doc.createTextNode(text.slice(at, s)));
        const mark = doc.createElement('mark');
        mark.className = 'qnv-find';
        mark.setAttribute('data-qnv-find', String(i + 1));
        mark.textContent = text.slice(s, e);
        frag.appendChild(mark);
        marks[i].push(mark);
        at = e;
      }
      if (at < text.length) frag.appendChild(doc.createTextNode(text.slice(at)));
      node.parentNode.replaceChild(frag, node);
    }
    this.marks = marks.filter((m) => m.length > 0);
  }

  firstInView() {
    const win = this.root.ownerDocument.defaultView;
    const top = 0;
    for (let i = 0; i < this.marks.length; i++) {
      const r = this.marks[i][0].getBoundingClientRect();
      if (r.bottom > top && (r.top !== 0 || r.bottom !== 0 || !win)) return i + 1;
    }
    return 1;
  }

  select(n) {
    const prev = this.state.current;
    if (prev > 0 && this.marks[prev - 1]) for (const m of this.marks[prev - 1]) m.classList.remove('qnv-find-current');
    this.state.current = n;
    const list = this.marks[n - 1];
    if (!list) return;
    for (const m of list) m.classList.add('qnv-find-current');
    this.onReveal(list[0]);
  }

  step(direction, count) {
    const total = this.marks.length;
    if (total === 0) return this.status();
    const dir = Number(direction) < 0 ? -1 : 1;
    let n = Math.trunc(Number(count));
    if (!Number.isFinite(n) || n < 1) n = 1;
    if (n > 999) n = 999;
    const from = this.state.current > 0 ? this.state.current - 1 : (dir > 0 ? -1 : 0);
    const next = (((from + dir * n) % total) + total) % total;
    this.select(next + 1);
    return this.status();
  }
}
