// The analysis tools in the DOM: the evaluation bar, the best-move arrow on
// the board, the graph of the game, the review's controls and counts, the
// PGN import, the help panel and the keys. Part of the view: it draws what
// presentAnalysis() worked out and turns what the person does into actions.

import { MAX_PGN_CHARS } from './pgn.js';
import { $, inField, setHidden, setText, setDisabled, setChecked, setValue } from './dom.js';

const SVG = 'http://www.w3.org/2000/svg';
const STEPS = { ArrowLeft: -1, ArrowRight: 1, Home: -Infinity, End: Infinity };
const SIDE_NAME = { w: 'White', b: 'Black' };

// The graph's drawing area, in the units of its viewBox.
const WIDTH = 600;
const HEIGHT = 120;
const PAD = 6;

function svg(name, attributes, ...children) {
  const element = document.createElementNS(SVG, name);
  for (const [key, value] of Object.entries(attributes)) element.setAttribute(key, String(value));
  element.append(...children);
  return element;
}

// Keys typed into a field are the field's.

export class AnalysisView {
  // board: the page's chessground; actions as in View.
  constructor(board, actions) {
    this.board = board;
    this.drawn = {};

    $('graph').addEventListener('click', (event) => {
      const target = event.target.closest('[data-node]');
      if (target) actions.pick(Number(target.dataset.node));
    });
    $('show-bar').addEventListener('change', () => actions.option('showBar', $('show-bar').checked));
    $('show-arrow').addEventListener('change', () => actions.option('showArrow', $('show-arrow').checked));
    $('review-time').addEventListener('change', () => actions.option('reviewTime', Number($('review-time').value)));
    $('import-pgn').addEventListener('click', () => actions.importPgn($('pgn-import').value));
    // A paste too long to be a game is refused before it reaches the box,
    // whose layout of megabytes of text would hold the page up.
    $('pgn-import').addEventListener('paste', (event) => {
      const text = event.clipboardData?.getData('text/plain') ?? '';
      if (text.length <= MAX_PGN_CHARS) return;
      event.preventDefault();
      actions.importPgn(text);
    });
    $('pgn-file').addEventListener('change', async () => {
      const file = $('pgn-file').files[0];
      if (!file) return;
      const text = await file.text();
      $('pgn-file').value = '';
      actions.importPgn(text);
    });

    document.addEventListener('keydown', (event) => {
      if (event.ctrlKey || event.metaKey || event.altKey || inField(event.target)) return;
      const analysing = document.body.dataset.mode === 'analysis';
      if (event.key in STEPS) {
        // In analysis a step; during a game a look back, while it goes on.
        event.preventDefault();
        actions.step(STEPS[event.key]);
      } else if (event.key === ' ') {
        if (!analysing) return;
        // Not the button that has the focus: space is the engine's move here.
        event.preventDefault();
        if (!event.repeat) actions.command('play-best');
      } else if (event.key === 'f' || event.key === 'F') {
        actions.command('flip');
      } else if (event.key === 'd' || event.key === 'D') {
        actions.command('describe');
      } else if (event.key === '?') {
        actions.command('help');
      }
    });
    // A focused button would take the space at its release.
    document.addEventListener('keyup', (event) => {
      if (event.key === ' ' && document.body.dataset.mode === 'analysis' && !inField(event.target)) event.preventDefault();
    });
  }

  // The board's own state was set again (renderBoard): shapes are drawn anew.
  boardChanged() {
    this.drawn.arrow = null;
  }

  render(model) {
    this.renders = (this.renders ?? 0) + 1;
    this.renderBar(model.bar);
    this.renderArrow(model.arrow);
    this.renderGraph(model.graph);
    this.renderReview(model.review);

    setChecked($('show-bar'), model.options.showBar);
    setChecked($('show-arrow'), model.options.showArrow);
    setValue($('review-time'), model.options.reviewTime);
    setHidden($('import-error'), !model.importError);
    setText($('import-error'), model.importError ?? '');
    // A modal dialog: the page behind it is dimmed and out of reach until it closes.
    const help = $('help');
    if (model.help && !help.open) help.showModal();
    if (!model.help && help.open) help.close();
    $('help-button').setAttribute('aria-expanded', String(model.help));
  }

  renderBar(bar) {
    const key = JSON.stringify(bar);
    if (key === this.drawn.bar) return;
    this.drawn.bar = key;
    const element = $('eval-bar');
    setHidden(element, !bar.visible);
    element.classList.toggle('flipped', bar.flipped);
    element.classList.toggle('unknown', !bar.known);
    element.style.setProperty('--white', String(bar.white));
    element.dataset.score = bar.text;
    element.dataset.white = bar.white.toFixed(3);
    setText($('eval-text'), bar.text);
    element.setAttribute('aria-label', bar.known ? `Evaluation: ${bar.text} (White's view)` : 'Evaluation: not known yet');
  }

  renderArrow(arrow) {
    const key = arrow ? arrow.orig + arrow.dest : '';
    if (key === this.drawn.arrow) return;
    this.drawn.arrow = key;
    // In the engine's colour: the person's own arrows are green, red, blue and yellow.
    this.board.setAutoShapes(arrow ? [{ orig: arrow.orig, dest: arrow.dest, brush: 'engine' }] : []);
    $('board').dataset.arrow = key;
  }

  // A move added or taken back at the end of the main line moves every
  // point of the graph closer or apart: that is drawn once the frame with the
  // move itself is on the screen, which it would hold up in a long game (and
  // while the engine's answer is awaited, after the frame with the answer or
  // a while later, not in the way of the answer). A step, a new score, a
  // new game are drawn at once.
  renderGraph(graph) {
    this.graphShown = graph;
    const drawn = this.drawn.graph;
    // The same points (present-analysis.js keeps them) and the same move: nothing to draw.
    if (drawn && !this.graphQueued && drawn.points === graph.points && drawn.current === graph.current) return;
    const ids = graph.points.map((p) => p.id).join(' ');
    const atEnd = drawn && drawn.ids !== ids && drawn.dots.length > 0 && (ids.startsWith(`${drawn.ids} `) || drawn.ids.startsWith(`${ids} `));
    if (!atEnd) {
      this.cancelGraph();
      this.drawGraph(graph);
      return;
    }
    if (graph.waiting) {
      this.graphTimer ??= setTimeout(() => this.drawQueued(), 500);
      this.graphQueued = true;
      return;
    }
    this.graphQueued = true;
    this.afterFrame();
  }

  // A task posted from the next frame's animation callback runs after that
  // frame is drawn; a render since (the engine's answer came in between)
  // waits for the frame after, once (an analysis renders every frame).
  afterFrame(again = false) {
    if (this.graphFrame) return;
    this.graphFrame = true;
    requestAnimationFrame(() => {
      const drawn = this.renders;
      const channel = new MessageChannel();
      channel.port1.onmessage = () => {
        this.graphFrame = false;
        if (!this.graphQueued) return;
        if (this.renders !== drawn && !again) this.afterFrame(true);
        else this.drawQueued();
      };
      channel.port2.postMessage(null);
    });
  }

  drawQueued() {
    this.cancelGraph();
    this.drawGraph(this.graphShown);
  }

  cancelGraph() {
    clearTimeout(this.graphTimer);
    this.graphTimer = null;
    this.graphQueued = false;
  }

  // The graph is made anew when the game's moves change but for moves added
  // or taken at the end; a step moves its marker and a new score changes its
  // point, whatever the length of the game.
  drawGraph({ points, current }) {
    const n = points.length;
    const step = n > 1 ? (WIDTH - 2 * PAD) / (n - 1) : 0;
    const x = (ply) => (n > 1 ? PAD + (ply - 1) * step : WIDTH / 2);
    const y = (white) => PAD + (1 - (white ?? 0.5)) * (HEIGHT - 2 * PAD);
    const graph = $('graph');
    const ids = points.map((p) => p.id).join(' ');
    let drawn = this.drawn.graph;
    const column = n > 1 ? step : WIDTH;
    // Moves taken back at the end: their points go, the others move apart.
    const shorter = drawn && n > 0 && drawn.ids.startsWith(`${ids} `);
    if (shorter) {
      for (const element of [...drawn.dots.splice(n), ...drawn.hits.splice(n)]) element.remove();
      drawn.points = drawn.points.slice(0, n);
    }
    // Moves added at the end: the points there are added, the others move closer.
    if (shorter || (drawn && drawn.ids !== ids && drawn.dots.length > 0 && ids.startsWith(`${drawn.ids} `))) {
      drawn.dots.forEach((dot, i) => {
        dot.setAttribute('cx', x(i + 1).toFixed(1));
        drawn.hits[i].setAttribute('x', x(i + 1) - column / 2);
        drawn.hits[i].setAttribute('width', column);
      });
      for (const p of points.slice(drawn.dots.length)) {
        const hit = svg('rect', { class: 'graph-hit', 'data-ply': p.ply, 'data-node': p.id, x: x(p.ply) - column / 2, y: 0, width: column, height: HEIGHT }, svg('title', {}, ''));
        graph.insertBefore(hit, drawn.dots[0]);
        drawn.hits.push(hit);
        const dot = svg('circle', { 'data-ply': p.ply, 'data-node': p.id, cx: x(p.ply).toFixed(1) }, svg('title', {}, ''));
        graph.append(dot);
        drawn.dots.push(dot);
      }
      // Every x moved: the area and the marker are drawn again.
      Object.assign(drawn, { ids, path: null, marked: null });
      graph.dataset.points = String(n);
    }
    if (drawn?.ids !== ids) {
      const area = svg('path', { class: 'graph-area', d: '' });
      const marker = svg('line', { class: 'graph-current', x1: 0, y1: 0, x2: 0, y2: HEIGHT });
      // A column per move that takes the click, so that a point need not be hit exactly.
      const hits = points.map((p) => svg('rect', { class: 'graph-hit', 'data-ply': p.ply, 'data-node': p.id, x: x(p.ply) - column / 2, y: 0, width: column, height: HEIGHT },
        svg('title', {}, '')));
      const dots = points.map((p) => svg('circle', { 'data-ply': p.ply, 'data-node': p.id, cx: x(p.ply).toFixed(1) }, svg('title', {}, '')));
      graph.replaceChildren(svg('rect', { class: 'graph-back', x: 0, y: 0, width: WIDTH, height: HEIGHT }), area,
        svg('line', { class: 'graph-middle', x1: 0, y1: HEIGHT / 2, x2: WIDTH, y2: HEIGHT / 2 }), marker, ...hits, ...dots);
      drawn = this.drawn.graph = { ids, area, marker, hits, dots, points: [], current: null, path: null, marked: null };
      graph.style.display = n === 0 ? 'none' : '';
      graph.dataset.points = String(n);
    }
    points.forEach((p, i) => {
      const before = drawn.points[i];
      if (before && before.white === p.white && before.kind === p.kind && before.mark === p.mark && before.label === p.label && (before.ply === drawn.current) === (p.ply === current)) return;
      const classes = ['point'];
      if (p.white === null) classes.push('unknown');
      if (p.kind) classes.push(p.kind);
      if (p.ply === current) classes.push('current');
      const dot = drawn.dots[i];
      dot.setAttribute('class', classes.join(' '));
      dot.setAttribute('cy', y(p.white).toFixed(1));
      dot.setAttribute('r', p.kind ? 5 : 3);
      if (p.mark) dot.dataset.mark = p.mark;
      else delete dot.dataset.mark;
      setText(dot.firstChild, p.label);
      setText(drawn.hits[i].firstChild, p.label);
    });
    drawn.points = points;
    // White's chances as the light area under the curve, through the points known.
    const known = points.filter((p) => p.white !== null);
    const path = known.length === 0 ? '' : `M${x(known[0].ply).toFixed(1)},${HEIGHT} L${known.map((p) => `${x(p.ply).toFixed(1)},${y(p.white).toFixed(1)}`).join(' L')} L${x(known.at(-1).ply).toFixed(1)},${HEIGHT} Z`;
    if (path !== drawn.path) {
      drawn.path = path;
      drawn.area.setAttribute('d', path);
      drawn.area.style.display = path ? '' : 'none';
    }
    drawn.current = current;
    if (`${current} ${n}` !== drawn.marked) {
      drawn.marked = `${current} ${n}`;
      const on = current > 0 && current <= n;
      drawn.marker.style.display = on ? '' : 'none';
      if (on) {
        drawn.marker.setAttribute('x1', x(current));
        drawn.marker.setAttribute('x2', x(current));
      }
    }
  }

  renderReview(review) {
    const button = $('review');
    setText(button, review.running ? 'Cancel review' : 'Review the game');
    setDisabled(button, !review.running && !review.possible);
    const progress = $('review-progress');
    setHidden(progress, !review.progress);
    if (review.progress) {
      progress.max = review.progress.max;
      progress.value = review.progress.value;
    }
    setText($('review-text'), review.text ?? '');

    const key = JSON.stringify(review.counts);
    if (key === this.drawn.counts) return;
    this.drawn.counts = key;
    const table = $('review-summary');
    setHidden(table, !review.counts);
    table.tBodies[0].replaceChildren(...(review.counts ?? []).map(({ side, counts }) => {
      const row = document.createElement('tr');
      row.dataset.side = side;
      row.append(Object.assign(document.createElement('th'), { scope: 'row', textContent: SIDE_NAME[side] }));
      for (const { kind, n } of counts) {
        const cell = document.createElement('td');
        cell.dataset.kind = kind;
        setText(cell, String(n));
        row.append(cell);
      }
      return row;
    }));
  }
}
