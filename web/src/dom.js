// The few helpers every view uses to find and make elements. Whatever a game
// or a link brought goes in as text (textContent), never as markup.

export const $ = (id) => document.getElementById(id);

// Whether a key event comes from a field where keys are typed, not commands.
export const inField = (target) => Boolean(target.closest?.('select, textarea, input:not([type="checkbox"])'));

export function element(name, properties = {}, ...children) {
  const made = Object.assign(document.createElement(name), properties);
  made.append(...children);
  return made;
}

export const button = (text, properties = {}) => element('button', { type: 'button', textContent: text, ...properties });

// A text or a visibility set only where it changes: an element given its
// own text again gets a new text node, which the browser lays out again in
// the next frame, and every render of the page sets them all.
export function setText(target, text) {
  const value = String(text ?? '');
  if (target.textContent !== value) target.textContent = value;
}

export function setHidden(target, hidden) {
  if (target.hidden !== Boolean(hidden)) target.hidden = Boolean(hidden);
}

export function setDisabled(target, disabled) {
  if (target.disabled !== Boolean(disabled)) target.disabled = Boolean(disabled);
}

// A field's value or a box's tick, set only where it differs from the page's state.
export function setValue(target, value) {
  if (target.value !== String(value)) target.value = String(value);
}

export function setChecked(target, checked) {
  if (target.checked !== Boolean(checked)) target.checked = Boolean(checked);
}
