// Tab groups as the core's finishing pass writes them: a div.qnv-tabs holding
// div.qnv-tab panels, each opened by its p.qnv-tab-label. Here each group gets a
// bar of buttons, the selected tab is shown, and the choice is remembered by
// the application (message "tabs", call setTabs).
export const MAX_TITLE = 500;

export function tabGroups(root) {
  return [...root.querySelectorAll('div.qnv-tabs')];
}

function tabsOf(group) {
  return [...group.children].filter((el) => el.tagName === 'DIV' && el.classList.contains('qnv-tab'));
}

function labelOf(tab) {
  const first = tab.firstElementChild;
  return first && first.tagName === 'P' && first.classList.contains('qnv-tab-label') ? first : null;
}

function titleOf(tab) {
  return (tab.getAttribute('data-title') || '').slice(0, MAX_TITLE);
}

export function selectedTitles(root) {
  return tabGroups(root).map((g) => {
    const sel = tabsOf(g).find((t) => t.hasAttribute('data-qnv-shown'));
    return sel ? titleOf(sel) : null;
  });
}

export function selectTab(group, index) {
  const tabs = tabsOf(group);
  if (index < 0 || index >= tabs.length) return false;
  tabs.forEach((t, i) => {
    t.toggleAttribute('data-qnv-shown', i === index);
    t.hidden = i !== index;
  });
  const bar = group.querySelector(':scope > [data-qnv-tabbar]');
  if (bar) {
    [...bar.children].forEach((b, i) => {
      b.setAttribute('aria-selected', i === index ? 'true' : 'false');
      b.classList.toggle('selected', i === index);
    });
  }
  return true;
}

// Builds the bars; `onPick(groupIndex)` runs after a reader's click.
export function setupTabs(root, onPick) {
  const doc = root.ownerDocument;
  tabGroups(root).forEach((group, gi) => {
    const tabs = tabsOf(group);
    if (tabs.length === 0) return;
    const bar = doc.createElement('div');
    bar.setAttribute('data-qnv-tabbar', '');
    bar.setAttribute('data-qnv-generated', '');
    bar.setAttribute('data-qnv-chrome', '');
    bar.setAttribute('role', 'tablist');
    bar.className = 'qnv-tabbar';
    tabs.forEach((tab, ti) => {
      const b = doc.createElement('button');
      b.type = 'button';
      b.setAttribute('role', 'tab');
      // The label keeps its icons, code and emphasis; the bar shows it as written.
      const label = labelOf(tab);
      if (label && label.textContent.trim() !== '') {
        for (const node of label.childNodes) {
          const copy = node.cloneNode(true);
          if (copy.nodeType === 1) for (const el of [copy, ...copy.querySelectorAll('[id]')]) el.removeAttribute('id');
          b.appendChild(copy);
        }
      } else {
        b.textContent = titleOf(tab) || String(ti + 1);
      }
      b.addEventListener('click', () => {
        selectTab(group, ti);
        onPick(gi);
      });
      bar.appendChild(b);
    });
    group.insertBefore(bar, group.firstChild);
    const initial = tabs.findIndex((t) => t.hasAttribute('data-selected'));
    selectTab(group, initial >= 0 ? initial : 0);
  });
}

// Applies remembered titles: per group a title or null (left as it is).
export function applySelected(root, selected) {
  if (!Array.isArray(selected)) return 0;
  let changed = 0;
  tabGroups(root).forEach((group, gi) => {
    const want = selected[gi];
    if (typeof want !== 'string') return;
    const index = tabsOf(group).findIndex((t) => titleOf(t) === want.slice(0, MAX_TITLE));
    if (index >= 0 && selectTab(group, index)) changed++;
  });
  return changed;
}
