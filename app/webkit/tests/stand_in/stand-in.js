// A stand-in for the preview page: it offers every page function, records each call with
// its arguments, answers with replies the test sets, and posts messages the way the page
// does. The real page's behaviour is not imitated beyond that.
(() => {
  const state = { calls: [], replies: {}, snapshots: 0, token: 0 };
  window.qnvStandIn = state;
  const record = (name, args) => state.calls.push({ name, args });

  const special = {
    async apply(html, base, changes, unread) {
      document.getElementById('qnv-content').innerHTML = html;
      if ('apply' in state.replies) return state.replies.apply;
      return { unread: Array.isArray(unread) ? unread.length : 0 };
    },
    async beginSnapshot(section) {
      if ('beginSnapshot' in state.replies) return state.replies.beginSnapshot;
      const el = section ? document.getElementById(section) : document.getElementById('qnv-content');
      if (!el) return null;
      const r = el.getBoundingClientRect();
      state.token += 1;
      return { token: state.token, left: r.left + scrollX, width: r.width, top: r.top + scrollY, height: r.height };
    },
    async snapshotShow(token, y) {
      window.scrollTo(0, y);
      await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
      state.snapshots += 1;
      return 'snapshotShow' in state.replies ? state.replies.snapshotShow : true;
    },
  };

  window.quarnelView = new Proxy({}, {
    get(_, name) {
      if (typeof name !== 'string') return undefined;
      return async (...args) => {
        record(name, args);
        if (special[name]) return special[name](...args);
        return state.replies[name];
      };
    },
  });

  window.qnvPost = (body) => window.postMessage({ qnvMessage: body }, '*');
})();
