// Bundles the page into dist/: app.js (the page's modules with chessground and
// chess.js), app.css (with the board's styles and pieces) and index.html. The
// engine's files are put into dist/engine/ by scripts/web-engine.
import { build } from 'esbuild';
import { copyFile, mkdir } from 'node:fs/promises';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const dist = join(here, 'dist');
await mkdir(dist, { recursive: true });
await build({
  entryPoints: [
    { in: join(here, 'src/main.js'), out: 'app' },
    { in: join(here, 'src/style.css'), out: 'app' },
  ],
  outdir: dist,
  bundle: true,
  format: 'esm',
  target: ['chrome100', 'firefox100', 'safari15'],
  minify: true,
  sourcemap: true,
  legalComments: 'linked',
  logLevel: 'warning',
});
await copyFile(join(here, 'src/index.html'), join(dist, 'index.html'));
