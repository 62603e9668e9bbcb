// The review's figures (each side's average loss and accuracy, with a
// button to try its mistakes again) and the lesson that does, in the DOM.
// Part of the view: it draws presentFigures() and presentLesson().

import { $, setHidden, setText } from './dom.js';

export class LessonView {
  // actions: learn(side), lesson('reveal'|'next'|'stop').
  constructor(actions) {
    this.drawn = {};
    $('review-figures').addEventListener('click', (event) => {
      const button = event.target.closest('button[data-learn]');
      if (button && !button.disabled) actions.learn(button.dataset.learn);
    });
    $('lesson').addEventListener('click', (event) => {
      const button = event.target.closest('button[data-lesson]');
      if (button && !button.disabled) actions.lesson(button.dataset.lesson);
    });
  }

  render(figures, lesson) {
    const key = JSON.stringify(figures);
    if (key !== this.drawn.figures) {
      this.drawn.figures = key;
      setHidden($('review-figures'), !figures);
      $('review-figures').tBodies[0].replaceChildren(...(figures ?? []).map((f) => {
        const row = document.createElement('tr');
        row.dataset.side = f.side;
        row.append(Object.assign(document.createElement('th'), { scope: 'row', textContent: f.name }));
        for (const [name, text] of [['acpl', `${f.acpl} cp`], ['accuracy', `${f.accuracy} %`]])
          row.append(Object.assign(document.createElement('td'), { textContent: text, className: name }));
        const button = Object.assign(document.createElement('button'), {
          type: 'button', disabled: !f.free || f.exercises === 0,
          textContent: f.exercises ? `Find better moves (${f.exercises})` : 'No mistake',
        });
        button.dataset.learn = f.side;
        const cell = Object.assign(document.createElement('td'), { className: 'learn' });
        cell.append(button);
        row.append(cell);
        return row;
      }));
    }
    setHidden($('lesson'), !lesson);
    if (!lesson) return;
    setText($('lesson-title'), lesson.title);
    setText($('lesson-prompt'), lesson.prompt);
    setText($('lesson-verdict'), lesson.verdict ?? '');
    $('lesson').dataset.good = String(lesson.good);
    setText($('lesson-answer'), lesson.answer ?? '');
    $('lesson').querySelector('[data-lesson="next"]').textContent = lesson.last ? 'Done' : 'Next position';
  }
}
