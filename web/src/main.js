// The page's controller: the person's moves and buttons, the engine's
// searches, and the view kept in step with both.
import { EngineClient } from './engine-client.js';
import { Game, START_FEN, checkFen, whiteScore } from './game.js';
import { View, formatNumber } from './view.js';

const WORKER_URL = 'engine/tarnwick-worker.js';
const COLOUR_NAME = { w: 'White', b: 'Black' };

class Page {
  constructor() {
    this.view = new View({ onMove: (from, to) => this.personMove(from, to) });
    this.game = new Game();
    this.person = 'w';
    this.orientation = 'w';
    this.mode = 'play';      // or 'analysis'
    this.shown = 0;          // the ply on the board in analysis
    this.generation = 0;     // bumped whenever a running search's answer stops mattering
    this.ready = false;
    this.bindControls();
    this.render();
  }

  async start() {
    if (!window.crossOriginIsolated) {
      this.view.status('The engine cannot run here: the page must be served with the headers ' +
        'Cross-Origin-Opener-Policy: same-origin and Cross-Origin-Embedder-Policy: require-corp.');
      return;
    }
    // A browser may have kept the person's choices from before a reload.
    this.person = this.view.colour.value;
    this.orientation = this.person;
    this.engine = new EngineClient(WORKER_URL);
    this.engine.onLine((line, { error }) => {
      if (error) this.view.status(`The engine could not start (${line}).`);
    });
    await this.engine.start();
    this.ready = true;
    await this.continueGame();
  }

  bindControls() {
    const { buttons } = this.view;
    buttons['new-game'].addEventListener('click', () => this.newGame(START_FEN));
    buttons['take-back'].addEventListener('click', () => this.takeBack());
    buttons.flip.addEventListener('click', () => {
      this.orientation = this.orientation === 'w' ? 'b' : 'w';
      this.render();
    });
    buttons.analyse.addEventListener('click', () => this.setAnalysis(this.mode !== 'analysis'));
    buttons.first.addEventListener('click', () => this.step(-Infinity));
    buttons.back.addEventListener('click', () => this.step(-1));
    buttons.forward.addEventListener('click', () => this.step(1));
    buttons.last.addEventListener('click', () => this.step(Infinity));
    buttons.setup.addEventListener('click', () => this.setUp(this.view.fen.value));
    this.view.fen.addEventListener('keydown', (event) => {
      if (event.key === 'Enter') this.setUp(this.view.fen.value);
    });
    buttons['copy-pgn'].addEventListener('click', () => this.copyPgn());
    document.getElementById('move-form').addEventListener('submit', (event) => {
      event.preventDefault();
      const box = document.getElementById('move-text');
      this.typedMove(box.value.trim()).then((played) => {
        if (played) box.value = '';
      });
    });
    this.view.colour.addEventListener('change', () => {
      this.person = this.view.colour.value;
      this.orientation = this.person;
      if (this.mode === 'play') this.continueGame();
      else this.render();
    });
    document.addEventListener('keydown', (event) => {
      if (this.mode !== 'analysis' || event.target.closest('input, select, textarea')) return;
      const steps = { ArrowLeft: -1, ArrowRight: 1, Home: -Infinity, End: Infinity };
      if (event.key in steps) {
        event.preventDefault();
        this.step(steps[event.key]);
      }
    });
  }

  get moveTime() {
    return Number(this.view.movetime.value);
  }

  // The ply on the board: the latest in play, the one stepped to in analysis.
  get ply() {
    return this.mode === 'analysis' ? this.shown : this.game.length;
  }

  personMayMove() {
    return this.ready && this.mode === 'play' && !this.engine.searching &&
      !this.game.outcome() && this.game.turn === this.person;
  }

  render() {
    const game = this.game;
    const ply = this.ply;
    const last = ply > 0 ? game.moves[ply - 1] : null;
    const movable = this.personMayMove() ? this.person : null;
    const fen = game.fenAt(ply);
    this.view.showPosition({
      fen,
      orientation: this.orientation,
      turn: game.turnAt(ply),
      check: game.inCheckAt(ply),
      lastMove: last ? [last.from, last.to] : undefined,
      movable,
      dests: movable ? game.dests() : undefined,
    });
    this.view.showMoves(game.moves, ply, (picked) => this.pick(picked));
    const analysing = this.mode === 'analysis';
    const outcome = game.outcome();
    this.view.result(outcome ? `Game over. ${outcome.reason} (${outcome.result})` : null);
    this.view.setAnalysing(analysing);
    this.view.enable('take-back', this.ready && !analysing && game.moves.some((m) => m.by === 'person'));
    this.view.enable('first', analysing && ply > 0);
    this.view.enable('back', analysing && ply > 0);
    this.view.enable('forward', analysing && ply < game.length);
    this.view.enable('last', analysing && ply < game.length);
    for (const id of ['new-game', 'analyse', 'setup']) this.view.enable(id, this.ready);
  }

  // After any change: announce the end, or let the engine move, or wait for the person.
  async continueGame() {
    const generation = ++this.generation;
    if (this.engine?.searching) await this.engine.stop();
    if (generation !== this.generation || !this.ready) return;
    if (this.mode === 'analysis') return this.analyse();
    const outcome = this.game.outcome();
    if (outcome) {
      this.render();
      this.view.status(`Game over. ${outcome.reason}`);
      return;
    }
    if (this.game.turn !== this.person) return this.engineMove(generation);
    this.render();
    this.view.status(`Your move (${COLOUR_NAME[this.person]}).`);
  }

  async engineMove(generation) {
    const ply = this.game.length;
    const started = performance.now();
    this.thinkingShown = null;
    this.view.thinking();
    this.view.status(`Tarnwick is thinking (${COLOUR_NAME[this.game.turn]})\u2026`);
    const answer = this.engine.search(this.game.positionCommand(), `go movetime ${this.moveTime}`,
      (info) => this.showInfo(info, ply, started));
    this.render();  // the board is not movable while the engine thinks
    const { move, book } = await answer;
    if (generation !== this.generation) return;
    if (book) this.view.thinking({ note: `Book move ${this.game.lineToSan(ply, [move])}` });
    if (!this.game.playUci(move, 'engine', book)) {
      this.view.status(`The engine answered ${move}, which is not a legal move here.`);
      this.render();
      return;
    }
    await this.continueGame();
  }

  showInfo(info, ply, started) {
    const shown = this.thinkingShown ?? {};
    if (info.depth !== undefined) shown.depth = String(info.depth);
    if (info.score) shown.score = whiteScore(info.score, this.game.turnAt(ply));
    if (info.pv) shown.line = this.game.lineToSan(ply, info.pv);
    if (info.nodes !== undefined) {
      shown.nodes = formatNumber(info.nodes);
      const seconds = (performance.now() - started) / 1000;
      if (info.nps === undefined && seconds > 0.05) shown.speed = `${formatNumber(Math.round(info.nodes / seconds / 1000))} kN/s`;
    }
    if (info.nps !== undefined) shown.speed = `${formatNumber(Math.round(info.nps / 1000))} kN/s`;
    this.thinkingShown = shown;
    this.view.thinking(shown);
  }

  async personMove(from, to) {
    if (!this.personMayMove()) return this.render();
    let promotion;
    if (this.game.isPromotion(from, to)) {
      promotion = await this.view.askPromotion();
      if (!promotion) return this.render();
    }
    if (!this.game.play(from, to, promotion, 'person')) return this.render();
    this.thinkingShown = null;
    await this.continueGame();
  }

  // A move typed in standard notation (Nf3) or as squares (g1f3, e7e8q).
  async typedMove(text) {
    if (!this.personMayMove()) {
      this.view.status(this.mode === 'analysis' ? 'Stop the analysis to play a move.' : 'It is not your move now.');
      return false;
    }
    const move = this.game.parseMove(text);
    if (!move) {
      this.view.status(`"${text}" is not a legal move here.`);
      return false;
    }
    if (!this.game.play(move.from, move.to, move.promotion, 'person')) return false;
    this.thinkingShown = null;
    await this.continueGame();
    return true;
  }

  async newGame(fen) {
    if (!this.ready) return;
    ++this.generation;
    await this.engine.stop();
    this.engine.send('ucinewgame');
    await this.engine.ready();
    this.game = new Game(fen);
    this.shown = 0;
    this.thinkingShown = null;
    this.view.thinking();
    this.view.fenError(null);
    if (this.mode === 'analysis') await this.setAnalysis(false);
    else await this.continueGame();
  }

  async setUp(text) {
    const checked = checkFen(text);
    if (!checked.ok) {
      this.view.fenError(checked.error);
      this.view.status('The position was not set up: the FEN is not valid.');
      return;
    }
    await this.newGame(checked.fen);
  }

  // Takes back the person's last move and the engine's reply to it (or
  // the search for one).
  async takeBack() {
    if (this.mode !== 'play' || !this.game.moves.some((m) => m.by === 'person')) return;
    ++this.generation;
    await this.engine.stop();
    while (this.game.moves.at(-1)?.by === 'engine') this.game.undo();
    this.game.undo();
    this.thinkingShown = null;
    this.view.thinking();
    await this.continueGame();
  }

  // Analysis on (from the position after ply moves) or off (back to the game).
  async setAnalysis(on, ply = this.game.length) {
    if (!this.ready) return;
    ++this.generation;
    await this.engine.stop();
    this.mode = on ? 'analysis' : 'play';
    this.shown = ply;
    // The book would answer at once with no line to show; analysis wants the search.
    this.engine.setOption('OwnBook', on ? 'false' : 'true');
    this.thinkingShown = null;
    this.view.thinking();
    await this.continueGame();
  }

  // In analysis: the position shown is searched until the next step or stop.
  async analyse() {
    const ply = this.shown;
    this.thinkingShown = null;
    this.view.thinking();
    this.render();
    const shown = new Game(this.game.fenAt(ply));
    if (shown.chess.moves().length === 0) {
      // Mate or stalemate: nothing to search, and the engine would wait for "stop" with nothing to say.
      this.view.thinking({ note: shown.outcome().reason });
      this.view.status('Analysis: no legal move in the position shown.');
      return;
    }
    this.view.status('Analysis: the engine searches the position shown. Step with \u2190 and \u2192 or the buttons; Stop analysis to play on.');
    const started = performance.now();
    this.engine.search(this.game.positionCommand(ply), 'go infinite', (info) => this.showInfo(info, ply, started));
  }

  step(delta) {
    if (this.mode !== 'analysis') return;
    const target = Math.max(0, Math.min(this.game.length, this.shown + delta));
    if (target === this.shown) return;
    this.shown = target;
    this.render();
    this.continueGame();
  }

  // A move picked in the list: analysis from there.
  async pick(ply) {
    if (this.mode !== 'analysis') await this.setAnalysis(true, ply);
    else this.step(ply - this.shown);
  }

  async copyPgn() {
    const names = { [this.person]: 'You', [this.person === 'w' ? 'b' : 'w']: 'Tarnwick' };
    const pgn = this.game.pgn({ white: names.w, black: names.b });
    this.view.showPgn(pgn);
    try {
      await navigator.clipboard.writeText(pgn);
      this.view.status('The game is on the clipboard as PGN (and in the box below).');
    } catch {
      this.view.status('The browser did not allow copying: the PGN is selected in the box below, copy it from there.');
    }
  }
}

const page = new Page();
window.tarnwickPage = page;  // for the console and the browser tests
page.start().catch((error) => page.view.status(`The engine could not start: ${error.message}`));
