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
