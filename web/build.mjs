// Bundles the page into dist/: app.js (the page's modules with chessground and
// chess.js), app.css (with the board's styles and pieces) and index.html. The
// engine's files are put into dist/engine/ by scripts/web-engine, before this.
// sw.js, the service worker (src/sw.js), gets the list of the page's files
// and a version that changes with any of them, so that the page works offline
// and a new build replaces what a browser kept.
// Then every file of dist/ gets a gzip (.gz) and a brotli (.br) copy beside
// it, for a server that sends files compressed (serve.mjs does): the opening
// book, most of the download, shrinks from 2.7 MB to some 60 KB.
import { build } from 'esbuild';
import { createHash } from 'node:crypto';
import { copyFile, mkdir, readdir, readFile, writeFile, stat, rm } from 'node:fs/promises';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import zlib from 'node:zlib';
import { buildOpenings } from './openings-build.mjs';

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
for (const file of ['index.html', 'manifest.webmanifest', 'icon.svg']) await copyFile(join(here, 'src', file), join(dist, file));
// The opening names (openings-build.mjs), from the catalogue of the default
// book where it is installed; without it the page names no openings.
const openings = await buildOpenings(join(dist, 'openings.json'));
if (!openings) await rm(join(dist, 'openings.json'), { force: true });

// What the service worker keeps: the page and the engine (not the source
// maps). Not the engine without threads: a page with the service worker has
// the shared memory of the engine with them.
const kept = ['index.html', 'app.js', 'app.css', 'manifest.webmanifest', 'icon.svg', ...(openings ? ['openings.json'] : [])];
for (const file of (await readdir(join(dist, 'engine'))).sort())
  if (/^tarnwick.*\.(js|wasm|data)$/.test(file) && !file.startsWith('tarnwick-single')) kept.push(`engine/${file}`);
const hash = createHash('sha256');
for (const file of kept) hash.update(file).update(await readFile(join(dist, file)));
const version = hash.digest('hex').slice(0, 16);
await build({
  entryPoints: [join(here, 'src/sw.js')],
  outfile: join(dist, 'sw.js'),
  bundle: true,
  format: 'iife',
  target: ['chrome100', 'firefox100', 'safari15'],
  minify: true,
  banner: { js: `self.TARNWICK_BUILD = ${JSON.stringify({ version, files: ['./', ...kept] })};` },
  logLevel: 'warning',
});

const gzip = promisify(zlib.gzip);
const brotli = zlib.brotliCompress && promisify(zlib.brotliCompress);

async function* files(folder) {
  for (const entry of await readdir(folder, { withFileTypes: true })) {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) yield* files(path);
    else if (!/\.(gz|br)$/.test(entry.name)) yield path;
  }
}

// A compressed copy is written only where it is smaller; one left from an
// earlier build of a file that changed is removed.
async function compress(path) {
  const data = await readFile(path);
  const info = await stat(path);
  const kinds = [['.gz', () => gzip(data, { level: 9 })]];
  if (brotli) {
    kinds.push(['.br', () => brotli(data, {
      params: { [zlib.constants.BROTLI_PARAM_QUALITY]: 11, [zlib.constants.BROTLI_PARAM_SIZE_HINT]: info.size },
    })]);
  }
  for (const [suffix, squeeze] of kinds) {
    const packed = await squeeze();
    if (packed.length < data.length) await writeFile(path + suffix, packed);
    else await rm(path + suffix, { force: true });
  }
}

const all = [];
for await (const path of files(dist)) all.push(path);
await Promise.all(all.map(compress));
