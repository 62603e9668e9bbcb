// Serves the built page (dist/) on 127.0.0.1 with what the engine needs from
// the server: the engine runs threads on shared memory, which browsers give
// only to a cross-origin isolated page (the two Cross-Origin headers), and
// they compile WebAssembly as it streams in only when it comes as
// application/wasm. A file goes out compressed when the browser accepts it
// and the build left a compressed copy beside it (brotli .br, else gzip .gz).
//
//   node serve.mjs            port 8080, or PORT=...; PORT=0 picks a free one
//   node serve.mjs --plain    as a plain static host does: no isolation
//                             headers, nothing compressed (the page's
//                             service worker must supply the headers)
//
// It prints "serving http://127.0.0.1:<port>/" once it listens.
import { createServer } from 'node:http';
import { createReadStream } from 'node:fs';
import { stat } from 'node:fs/promises';
import { extname, join, normalize, sep, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';

const distRoot = join(dirname(fileURLToPath(import.meta.url)), 'dist');

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.webmanifest': 'application/manifest+json',
  '.map': 'application/json',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
  '.bok': 'application/octet-stream',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
  '.txt': 'text/plain; charset=utf-8',
};

const ISOLATION = {
  'Cross-Origin-Opener-Policy': 'same-origin',
  'Cross-Origin-Embedder-Policy': 'require-corp',
  'Cross-Origin-Resource-Policy': 'same-origin',
};

// The encodings an Accept-Encoding header names, leaving out those with q=0.
export function acceptedEncodings(header = '') {
  const accepted = new Set();
  for (const part of header.split(',')) {
    const [name, ...params] = part.trim().toLowerCase().split(/\s*;\s*/);
    const q = params.find((p) => p.startsWith('q='));
    if (name && !(q && Number(q.slice(2)) === 0)) accepted.add(name);
  }
  return accepted;
}

// The compressed copy of a file to send for an Accept-Encoding header, or
// null: it must be there and not older than the file.
async function compressedCopy(file, info, header) {
  const accepted = acceptedEncodings(header);
  for (const [encoding, suffix] of [['br', '.br'], ['gzip', '.gz']]) {
    if (!accepted.has(encoding) && !accepted.has('*')) continue;
    try {
      const packed = await stat(file + suffix);
      if (packed.isFile() && packed.mtimeMs >= info.mtimeMs) return { encoding, path: file + suffix, size: packed.size };
    } catch {
      // no copy of this kind
    }
  }
  return null;
}

// options: host (127.0.0.1), root (dist/), plain (false). The server counts
// the bytes of the files it sends (as sent, compressed or not) in sentBytes.
export function startServer(port = 8080, { host = '127.0.0.1', root = distRoot, plain = false } = {}) {
  const isolation = plain ? {} : ISOLATION;
  const reply = (response, status, text) => {
    response.writeHead(status, { ...isolation, 'Content-Type': 'text/plain; charset=utf-8' });
    response.end(text);
  };
  const server = createServer(async (request, response) => {
    if (request.method !== 'GET' && request.method !== 'HEAD') return reply(response, 405, 'method not allowed\n');
    let path;
    try {
      path = decodeURIComponent(new URL(request.url, 'http://host').pathname);
    } catch {
      return reply(response, 400, 'bad request\n');
    }
    if (path.endsWith('/')) path += 'index.html';
    const file = normalize(join(root, path));
    if (!file.startsWith(root + sep)) return reply(response, 403, 'forbidden\n');
    let info;
    try {
      info = await stat(file);
    } catch {
      return reply(response, 404, 'not found\n');
    }
    if (!info.isFile()) return reply(response, 404, 'not found\n');
    const packed = plain ? null : await compressedCopy(file, info, request.headers['accept-encoding']);
    // The browser asks again at every use (no-cache); an unchanged file costs a 304.
    const tag = `"${info.size.toString(36)}-${Math.round(info.mtimeMs).toString(36)}${packed ? '-' + packed.encoding : ''}"`;
    if (request.headers['if-none-match'] === tag) {
      response.writeHead(304, { ...isolation, ETag: tag, Vary: 'Accept-Encoding', 'Cache-Control': 'no-cache' });
      return response.end();
    }
    response.writeHead(200, {
      ETag: tag,
      ...isolation,
      'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream',
      'Content-Length': packed?.size ?? info.size,
      ...(packed ? { 'Content-Encoding': packed.encoding } : {}),
      Vary: 'Accept-Encoding',
      'Cache-Control': 'no-cache',
    });
    if (request.method === 'HEAD') return response.end();
    server.sentBytes += packed?.size ?? info.size;
    createReadStream(packed?.path ?? file).pipe(response);
  });
  server.sentBytes = 0;
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, host, () => resolve(server));
  });
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const port = Number(process.env.PORT ?? 8080);
  const server = await startServer(port, { plain: process.argv.includes('--plain') });
  console.log(`serving http://127.0.0.1:${server.address().port}/`);
}
