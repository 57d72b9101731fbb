// SPDX-License-Identifier: MIT
// A small static server for the web build, on 127.0.0.1 only.
//   node web/serve.mjs [FOLDER] [PORT]    serves FOLDER (build/web) until stopped
// The browser tests import serve() to start and stop their own.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';

const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };

export function serve(folder, port = 0) {
  const root = path.resolve(folder);
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    const file = path.join(root, name === '/' ? 'index.html' : path.normalize(name));
    if (!file.startsWith(root + path.sep) || !fs.statSync(file, { throwIfNoEntry: false })?.isFile()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, {
      'Content-Type': types[path.extname(file)] ?? 'application/octet-stream',
      'Cache-Control': 'no-store',
    });
    fs.createReadStream(file).pipe(response);
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => resolve(server));
  });
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const here = path.dirname(new URL(import.meta.url).pathname);
  const folder = process.argv[2] ?? path.join(here, '../build/web');
  const server = await serve(folder, Number(process.argv[3] ?? 8080));
  console.log(`Serving ${path.resolve(folder)} at http://127.0.0.1:${server.address().port}/ ` +
              '(Ctrl+C stops it)');
}
