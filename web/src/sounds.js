// The page's sounds, made by the browser's audio (no files to load): a
// short click for a move, a lower knock for a capture, two rising tones for
// a check and a little tune at the end of a game.

const NOTES = {
  // [frequency (Hz), start (s), length (s), waveform] of each tone.
  move: [[520, 0, 0.06, 'triangle']],
  capture: [[220, 0, 0.05, 'square'], [180, 0.04, 0.07, 'triangle']],
  check: [[660, 0, 0.08, 'sine'], [880, 0.09, 0.1, 'sine']],
  end: [[523, 0, 0.14, 'sine'], [659, 0.15, 0.14, 'sine'], [784, 0.3, 0.3, 'sine']],
};

export const SOUND_KINDS = Object.keys(NOTES);

export class Sounds {
  constructor() {
    this.context = null;  // made at the first sound: browsers allow audio after the person has done something
  }

  play(kind) {
    const notes = NOTES[kind];
    if (!notes) return;
    try {
      this.context ??= new AudioContext();
      const audio = this.context;
      if (audio.state === 'suspended') audio.resume();
      const at = audio.currentTime;
      for (const [frequency, start, length, type] of notes) {
        const tone = new OscillatorNode(audio, { frequency, type });
        const volume = new GainNode(audio, { gain: 0 });
        // A quick rise and an exponential fall: no click at either end.
        volume.gain.setValueAtTime(0, at + start);
        volume.gain.linearRampToValueAtTime(0.18, at + start + 0.005);
        volume.gain.exponentialRampToValueAtTime(0.001, at + start + length);
        tone.connect(volume).connect(audio.destination);
        tone.start(at + start);
        tone.stop(at + start + length + 0.02);
      }
    } catch {
      // No audio in this browser: the page plays on in silence.
    }
  }
}
