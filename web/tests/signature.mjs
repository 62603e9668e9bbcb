// The engine's bench signature, read from the file that holds it for every
// build and test of the repository (tests/signature.sh).
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const file = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'tests', 'signature.sh');
const text = readFileSync(file, 'utf8');
const read = (name) => {
  const match = text.match(new RegExp(`^${name}=(\\d+)$`, 'm'));
  if (!match) throw new Error(`${file} holds no ${name}=`);
  return Number(match[1]);
};

export const benchNodes = { 'bench 5': read('bench5_nodes'), bench: read('bench_nodes') };
