// The key commands the page carries out itself, and the small overlays they
// use: key messages, the key help, the command line, link hints.
import { headingLevel } from './fold.js';
import { allBlocks } from './blocks.js';

const LINE = 40;

function headingsInOrder(root) {
  return [...root.querySelectorAll('h1,h2,h3,h4,h5,h6')].filter((h) => !h.closest('[data-qnv-chrome]'));
}

export function runLocalCommand(c, ctx) {
  const { win, root, overlays } = ctx;
  const n = Math.max(1, Math.min(999, c.count || 1));
  const by = (dy) => win.scrollBy({ top: dy, behavior: 'instant' });
  switch (c.command) {
    case 'line-down': by(LINE * n); return true;
    case 'line-up': by(-LINE * n); return true;
    case 'half-page-down': by((win.innerHeight / 2) * n); return true;
    case 'half-page-up': by(-(win.innerHeight / 2) * n); return true;
    case 'page-down': by(win.innerHeight * 0.9 * n); return true;
    case 'page-up': by(-win.innerHeight * 0.9 * n); return true;
    case 'top': { const from = ctx.pos(); win.scrollTo({ top: 0, behavior: 'instant' }); ctx.jumpFrom(from); return true; }
    case 'bottom': {
      const from = ctx.pos();
      win.scrollTo({ top: ctx.doc.documentElement.scrollHeight, behavior: 'instant' });
      ctx.jumpFrom(from);
      return true;
    }
    case 'goto-line': {
      if (!c.counted && c.prompt) {
        overlays.commandLine(c.prompt, (text) => {
          const line = Number.parseInt(text.trim(), 10);
          if (line > 0) runLocalCommand({ command: 'goto-line', count: line, counted: true }, ctx);
        });
        return true;
      }
      const from = ctx.pos();
      if (ctx.scrollToLine(c.count || 1)) ctx.jumpFrom(from);
      return true;
    }
    case 'next-heading':
    case 'prev-heading': {
      const heads = headingsInOrder(root).filter((h) => h.getClientRects().length > 0 || win.innerHeight === 0);
      const cur = ctx.readingEl();
      const dir = c.command === 'next-heading' ? 1 : -1;
      let idx = -1;
      heads.forEach((h, i) => {
        const p = cur ? cur.compareDocumentPosition(h) : 4;
        if (dir > 0 && p & 4 && !(p & 16) && idx < 0) idx = i + n - 1;
        if (dir < 0 && (p & 2 || h === cur) && !(p & 8) && h !== cur) idx = i;
      });
      if (dir < 0 && idx >= 0) idx -= n - 1;
      if (idx < 0 && dir < 0 && heads.length) idx = 0;
      if (idx < 0 || !heads.length) return false;
      const h = heads[Math.min(idx, heads.length - 1)];
      h.scrollIntoView({ block: 'start' });
      return true;
    }
    case 'cancel': overlays.closeAll(); return true;
    case 'help': overlays.help(); return true;
    case 'fold-toggle': return ctx.fold('toggle');
    case 'fold-open': return ctx.fold('open');
    case 'fold-close': return ctx.fold('close');
    case 'fold-open-all': return ctx.fold('openAll');
    case 'fold-close-all': return ctx.fold('closeAll');
    case 'set-mark':
      if (!c.register) return false;
      ctx.marks.set(c.register, ctx.pos());
      overlays.toast(`Mark ${c.register} set`);
      return true;
    case 'jump-mark': {
      const p = c.register && ctx.marks.get(c.register);
      if (!p) { overlays.toast(`No mark ${c.register || ''}`.trim()); return false; }
      const from = ctx.pos();
      ctx.scrollToLine(p.line);
      ctx.jumpFrom(from);
      return true;
    }
    case 'hints':
    case 'hints-new-tab': overlays.hints(c.command === 'hints-new-tab'); return true;
    case 'command-line':
      overlays.commandLine(ctx.keys.keymap ? ctx.keys.keymap.prefix : ':', (text) => {
        const hit = ctx.keys.commandLine(text);
        if (!hit) { overlays.toast('Not a command'); return; }
        const local = hit.command === 'goto-line' || hit.command === 'help';
        if (local) runLocalCommand({ ...hit, local: true }, ctx);
        else ctx.post('key', { command: hit.command, count: hit.count });
      });
      return true;
    default: return false;
  }
}

export class KeyOverlays {
  constructor({ doc, win, root }) {
    this.doc = doc;
    this.win = win;
    this.root = root;
    this.ctx = null;
    this.layer = null;
    this.mode = null; // 'help' | 'line' | 'hints'
    this.hintMap = null;
    this.hintTyped = '';
    this.toastTimer = null;
  }

  ensureLayer() {
    if (this.layer && this.layer.isConnected) return this.layer;
    this.layer = this.doc.createElement('div');
    this.layer.id = 'qnv-overlays';
    this.layer.setAttribute('data-qnv-chrome', '');
    this.doc.body.appendChild(this.layer);
    return this.layer;
  }

  el(tag, cls, text) {
    const e = this.doc.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined) e.textContent = text;
    return e;
  }

  toast(text) {
    const layer = this.ensureLayer();
    let t = layer.querySelector('.qnv-toast');
    if (!t) { t = this.el('div', 'qnv-toast'); t.setAttribute('role', 'status'); layer.appendChild(t); }
    t.textContent = text;
    t.hidden = !text;
    if (this.toastTimer) this.win.clearTimeout(this.toastTimer);
    this.toastTimer = this.win.setTimeout(() => { t.hidden = true; }, 2500);
  }

  closeAll() {
    if (!this.layer) return;
    for (const e of this.layer.querySelectorAll('.qnv-help, .qnv-command-line, .qnv-hint, .qnv-link-preview')) e.remove();
    this.mode = null;
    this.hintMap = null;
  }

  help() {
    this.closeAll();
    const km = this.ctx.keys.keymap;
    if (!km) return;
    const box = this.el('div', 'qnv-help');
    box.setAttribute('role', 'dialog');
    for (const g of km.help.slice(0, 50)) {
      if (!g || typeof g.title !== 'string' || !Array.isArray(g.rows)) continue;
      box.appendChild(this.el('h2', '', g.title));
      const table = this.el('table');
      for (const row of g.rows.slice(0, 200)) {
        if (!Array.isArray(row) || row.length !== 2 || !Array.isArray(row[0])) continue;
        const tr = this.el('tr');
        const keysCell = this.el('td', 'qnv-help-keys');
        keysCell.textContent = row[0].filter((k) => typeof k === 'string').join(', ');
        tr.appendChild(keysCell);
        tr.appendChild(this.el('td', '', typeof row[1] === 'string' ? row[1] : ''));
        table.appendChild(tr);
      }
      box.appendChild(table);
    }
    this.ensureLayer().appendChild(box);
    this.mode = 'help';
  }

  commandLine(prefix, onSubmit) {
    this.closeAll();
    const form = this.el('form', 'qnv-command-line');
    form.appendChild(this.el('span', 'qnv-command-prefix', prefix));
    const input = this.el('input');
    input.type = 'text';
    input.maxLength = 200;
    input.spellcheck = false;
    form.appendChild(input);
    form.addEventListener('submit', (ev) => {
      ev.preventDefault();
      const text = input.value;
      this.closeAll();
      onSubmit(text);
    });
    input.addEventListener('keydown', (ev) => {
      if (ev.key === 'Escape' || (ev.ctrlKey && ev.key === 'g')) { ev.preventDefault(); this.closeAll(); }
    });
    this.ensureLayer().appendChild(form);
    this.mode = 'line';
    input.focus();
  }

  hints(newTab) {
    this.closeAll();
    const km = this.ctx.keys.keymap;
    const alphabet = km ? km.hintAlphabet : 'asdfghjkl';
    const targets = [...this.root.querySelectorAll('a[href], [data-qnv-tabbar] button, [data-qnv-code-ref]')]
      .filter((e) => { const r = e.getBoundingClientRect(); return r.bottom > 0 && r.top < this.win.innerHeight && r.width > 0; })
      .slice(0, 500);
    if (!targets.length) { this.toast('No links here'); return; }
    const width = Math.max(1, Math.ceil(Math.log(targets.length) / Math.log(alphabet.length)));
    this.hintMap = new Map();
    const layer = this.ensureLayer();
    targets.forEach((t, i) => {
      let label = '';
      let n = i;
      for (let k = 0; k < width; k++) { label = alphabet[n % alphabet.length] + label; n = Math.floor(n / alphabet.length); }
      const r = t.getBoundingClientRect();
      const tag = this.el('span', 'qnv-hint', label);
      tag.style.left = `${Math.max(0, r.left)}px`;
      tag.style.top = `${Math.max(0, r.top)}px`;
      layer.appendChild(tag);
      this.hintMap.set(label, { target: t, tag, newTab });
    });
    this.hintTyped = '';
    this.mode = 'hints';
  }

  // Keys while an overlay owns the keyboard; true when used.
  handleKey(ev) {
    if (this.mode === 'help') {
      if (ev.key === 'Escape' || ev.key === 'q' || (ev.ctrlKey && ev.key === 'g')) { this.closeAll(); return true; }
      return false;
    }
    if (this.mode !== 'hints') return false;
    if (ev.key === 'Escape' || (ev.ctrlKey && ev.key === 'g')) { this.closeAll(); return true; }
    if (typeof ev.key !== 'string' || ev.key.length !== 1) return true;
    this.hintTyped += ev.key.toLowerCase();
    const hit = this.hintMap.get(this.hintTyped);
    if (hit) {
      this.closeAll();
      const t = hit.target;
      if (t.matches('a[href]') && hit.newTab) {
        const href = t.getAttribute('data-qnv-href') || t.getAttribute('href');
        this.ctx.post('key', { command: 'open-new-tab', count: 1, arg: href.slice(0, 8192) });
      } else if (t.matches('a[href]')) {
        this.ctx.activateLink(t);
      } else {
        t.click();
      }
      return true;
    }
    let any = false;
    for (const [label, h] of this.hintMap) {
      const keep = label.startsWith(this.hintTyped);
      h.tag.hidden = !keep;
      any = any || keep;
    }
    if (!any) this.closeAll();
    return true;
  }

  linkPreview(href, html, base) {
    for (const e of this.ensureLayer().querySelectorAll('.qnv-link-preview')) e.remove();
    if (typeof html !== 'string' || !html || html.length > 5_000_000) return;
    const box = this.el('div', 'qnv-link-preview');
    const tpl = this.doc.createElement('template');
    tpl.innerHTML = html;
    for (const img of tpl.content.querySelectorAll('img')) {
      const src = img.getAttribute('src') || '';
      if (/^https?:/i.test(src)) img.removeAttribute('src');
      else if (src && base) { try { img.setAttribute('src', new URL(src, base).href); } catch { img.removeAttribute('src'); } }
    }
    box.appendChild(tpl.content);
    const a = [...this.root.querySelectorAll('a[data-qnv-href]')].find((x) => x.getAttribute('data-qnv-href') === href);
    const r = a ? a.getBoundingClientRect() : { left: 16, bottom: 16 };
    box.style.left = `${Math.max(8, r.left)}px`;
    box.style.top = `${Math.max(8, r.bottom + 6)}px`;
    box.addEventListener('mouseleave', () => box.remove());
    this.ensureLayer().appendChild(box);
  }

  selectionButton(note, onPress) {
    const layer = this.ensureLayer();
    for (const e of layer.querySelectorAll('.qnv-note-button')) e.remove();
    if (!note) return;
    const b = this.el('button', 'qnv-note-button', '+');
    b.type = 'button';
    b.title = 'Note';
    b.style.left = `${Math.max(0, note.rect.x + note.rect.width)}px`;
    b.style.top = `${Math.max(0, note.rect.y - 28)}px`;
    b.addEventListener('mousedown', (ev) => ev.preventDefault());
    b.addEventListener('click', () => { b.remove(); onPress(); });
    layer.appendChild(b);
  }
}

export { headingLevel, allBlocks };
