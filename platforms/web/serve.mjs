// SPDX-License-Identifier: MIT
// A small static server for the web build, on 127.0.0.1 only.
//   node platforms/web/serve.mjs [FOLDER] [PORT]    serves FOLDER (build/web) until stopped
// The browser tests import serve() to start and stop their own.
//
// Any page open in the user's browser can send it requests, so every request gets an answer and
// none can end it: only GET and HEAD, only regular files inside FOLDER (symbolic links followed
// only where they stay inside it), and a 4xx without detail for anything else.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';

const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };

// Longer request targets than any file of the build needs are refused unread.
const longestTarget = 1024;

// The file a request target names inside root, or the status that refuses it.
function resolveTarget(root, target) {
  if (target.length > longestTarget) return { status: 414 };
  let name;
  try {
    name = decodeURIComponent(new URL(target, 'http://localhost').pathname);
  } catch {
    return { status: 400 };
  }
  const parts = name.split('/');
  if (name.includes('\0') || name.includes('\\') || parts.includes('..')) return { status: 400 };
  if (name.endsWith('/') && name !== '/') return { status: 404 };
  let file;
  try {
    file = fs.realpathSync(path.join(root, name === '/' ? 'index.html' : name));
  } catch {
    return { status: 404 };
  }
  if (!file.startsWith(root + path.sep)) return { status: 404 };
  const stat = fs.statSync(file, { throwIfNoEntry: false });
  return stat?.isFile() ? { file, size: stat.size } : { status: 404 };
}

function refuse(response, status, headers = {}) {
  response.writeHead(status, { 'Content-Type': 'text/plain', ...headers });
  response.end(`${status} ${http.STATUS_CODES[status]}\n`);
}

export function serve(folder, port = 0) {
  const root = fs.realpathSync(path.resolve(folder));
  const server = http.createServer((request, response) => {
    try {
      if (request.method !== 'GET' && request.method !== 'HEAD') {
        refuse(response, 405, { Allow: 'GET, HEAD' });
        return;
      }
      const found = resolveTarget(root, request.url ?? '');
      if (found.status) {
        refuse(response, found.status);
        return;
      }
      const stream = fs.createReadStream(found.file);
      stream.once('error', () => {
        if (response.headersSent) response.destroy();
        else refuse(response, 404);
      });
      stream.once('open', () => {
        response.writeHead(200, {
          'Content-Type': types[path.extname(found.file)] ?? 'application/octet-stream',
          'Content-Length': found.size,
          'Cache-Control': 'no-store',
        });
        if (request.method === 'HEAD') {
          stream.destroy();
          response.end();
        } else {
          stream.pipe(response);
        }
      });
    } catch {
      if (response.headersSent) response.destroy();
      else refuse(response, 500);
    }
  });
  // A request too malformed to parse: answered, never a crash.
  server.on('clientError', (error, socket) => {
    if (socket.writable && !socket.writableEnded) {
      const status = error.code === 'HPE_HEADER_OVERFLOW' ? 431 : 400;
      socket.end(`HTTP/1.1 ${status} ${http.STATUS_CODES[status]}\r\nConnection: close\r\n\r\n`);
    } else {
      socket.destroy();
    }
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
