// Bundles the page into dist/: app.js (the page's modules with chessground and
// chess.js), app.css (with the board's styles and pieces) and index.html. The
// engine's files are put into dist/engine/ by scripts/web-engine, before this.
// Then every file of dist/ gets a gzip (.gz) and a brotli (.br) copy beside
// it, for a server that sends files compressed (serve.mjs does): the opening
// book, most of the download, shrinks from 2.7 MB to some 60 KB.
import { build } from 'esbuild';
import { copyFile, mkdir, readdir, readFile, writeFile, stat, rm } from 'node:fs/promises';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import zlib from 'node:zlib';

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
