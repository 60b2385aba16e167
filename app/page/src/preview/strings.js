// Texts the application localises (setStrings); {n} stands for a count.
export const DEFAULT_STRINGS = {
  belowOne: '{n} change below',
  belowOther: '{n} changes below',
  aboveOne: '{n} change above',
  aboveOther: '{n} changes above',
  updatedOne: '{n} block updated',
  updatedOther: '{n} blocks updated',
  updatedBelow: 'Updated below',
  removed: 'Removed',
  previously: 'Previously',
  showPrevious: 'Show previous version',
  changed: 'Changed',
  added: 'Added',
};

export function mergeStrings(current, given) {
  const next = { ...current };
  if (given && typeof given === 'object') {
    for (const key of Object.keys(DEFAULT_STRINGS)) {
      if (typeof given[key] === 'string') next[key] = given[key].slice(0, 500);
    }
  }
  return next;
}

export function counted(strings, one, other, n) {
  return (n === 1 ? strings[one] : strings[other]).split('{n}').join(String(n));
}
