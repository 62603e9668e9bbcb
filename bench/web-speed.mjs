// The web engine's speed in chromium beside the native engine's, in
// interleaved runs: each pair is one bench in a Web Worker of the page (served
// with the isolation headers, so with threads) and one of the native engine,
// back to back, so that a drift of the machine's speed between pairs cancels
// in the pair's ratio. Prints figures, asserts nothing.
//
//   node bench/web-speed.mjs NATIVE [runs]    after bash scripts/web --build
//   BENCH='bench 5'        the command (default: the full bench)
//   WEB_DIST=dir[:dir...]  the page's files (default: web/dist); a folder laid
//                          out like it, e.g. with the engine of another build
//                          (bench/web-variants.sh); several are measured in
//                          turn within each pair's round, each with its own
//                          native run
//   WARMUP=n               runs of each engine first, not counted (default 1:
//                          the first worker's module is compiled afresh, the
//                          later ones come from the browser's code cache)
//   CPU=n                  the native runs on core n (taskset); run this script
//                          under "taskset -c n" to hold the browser there too
//
// Its last line (for each folder) reads "web/native: R (median of N pairs)";
// with several folders, each after the first also gets "against FIRST: R",
// the median over the rounds of its browser speed over the first folder's in
// the same round, which the native runs' noise does not enter.
import { execFileSync } from 'node:child_process';
import { createRequire } from 'node:module';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const web = join(here, '..', 'web');
const native = process.argv[2];
const runs = Number(process.argv[3] ?? 5);
if (!native) {
  console.error('usage: node bench/web-speed.mjs path/to/native/tarnwick [runs]');
  process.exit(2);
}
const command = process.env.BENCH ?? 'bench';
const roots = (process.env.WEB_DIST ?? join(web, 'dist')).split(':').map((dir) => resolve(dir));
const warmup = Number(process.env.WARMUP ?? 1);
// playwright-core is the page's development dependency, installed under web/.
const { chromium } = createRequire(join(web, 'package.json'))('playwright-core');
const { startServer } = await import(join(web, 'serve.mjs'));

const median = (values) => {
  const v = values.slice().sort((a, b) => a - b);
  return v.length % 2 ? v[(v.length - 1) / 2] : (v[v.length / 2 - 1] + v[v.length / 2]) / 2;
};
const parse = (text) => {
  const m = String(text).match(/(\d+) nodes (\d+) nps\s*$/);
  return m && { nodes: Number(m[1]), nps: Number(m[2]) };
};

const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox'],
});
const servers = [];
try {
  const onNative = () => {
    const argv = process.env.CPU ? ['taskset', ['-c', process.env.CPU, native, ...command.split(' ')]] : [native, command.split(' ')];
    return execFileSync(argv[0], argv[1], { encoding: 'utf8', cwd: '/' });
  };
  const engines = [];
  for (const root of roots) {
    const server = await startServer(0, { root });
    servers.push(server);
    const page = await (await browser.newContext()).newPage();
    await page.goto(`http://127.0.0.1:${server.address().port}/`);
    if (!(await page.evaluate(() => self.crossOriginIsolated))) throw new Error('the page is not cross-origin isolated: no threads');
    const run = () => page.evaluate((line) => new Promise((done, fail) => {
      const worker = new Worker('engine/tarnwick-worker.js');
      worker.onerror = (event) => fail(new Error(event.message));
      worker.onmessage = (event) => {
        if (/^\d+ nodes \d+ nps$/.test(String(event.data))) {
          worker.terminate();
          done(String(event.data));
        }
      };
      worker.postMessage(line);
    }), command);
    for (let i = 0; i < warmup; i++) await run();
    engines.push({ root, run, webNps: [], nativeNps: [], ratios: [], nodes: new Set() });
  }
  for (let i = 0; i < runs; i++) {
    for (const e of engines) {
      const w = parse(await e.run());
      const n = parse(onNative());
      if (!w || !n) throw new Error('a bench printed no "nodes ... nps" line');
      if (w.nodes !== n.nodes) console.log(`  ${e.root} pair ${i + 1}: ${w.nodes} nodes in the browser, ${n.nodes} native: not the same search`);
      e.nodes.add(`${w.nodes} in the browser, ${n.nodes} native`);
      e.webNps.push(w.nps);
      e.nativeNps.push(n.nps);
      e.ratios.push(w.nps / n.nps);
    }
  }
  for (const e of engines) {
    if (engines.length > 1) console.log(`== ${e.root}`);
    console.log(`${command} in chromium (threads): median ${median(e.webNps)} nps [${e.webNps.join(' ')}]`);
    console.log(`${command} native ${native}: median ${median(e.nativeNps)} nps [${e.nativeNps.join(' ')}]`);
    console.log(`${command} nodes: ${[...e.nodes].join('; ')}`);
    console.log(`web/native: ${median(e.ratios).toFixed(3)} (median of ${runs} pairs) [${e.ratios.map((r) => r.toFixed(3)).join(' ')}]`);
    if (e !== engines[0]) {
      const against = e.webNps.map((nps, i) => nps / engines[0].webNps[i]);
      console.log(`against ${engines[0].root}: ${median(against).toFixed(4)} [${against.map((r) => r.toFixed(3)).join(' ')}]`);
    }
  }
} finally {
  await browser.close();
  for (const server of servers) await new Promise((done) => server.close(done));
}
