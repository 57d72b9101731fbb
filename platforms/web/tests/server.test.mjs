// SPDX-License-Identifier: MIT
// The page's static server (platforms/web/serve.mjs) against hostile requests. Any page in the user's
// browser can reach 127.0.0.1, so each request of the table must get a 4xx with nothing of the
// server's inside in it, and the server must go on serving: every one is followed by a good
// request that must still get the page. Requests go out as raw bytes, since an HTTP client would
// tidy the very paths under test.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { serve } from '../serve.mjs';

const page = '<!doctype html><title>the page</title>\n';
const secret = 'a file outside the served folder\n';

// A served folder of a page, a folder and links in and out, next to a file it must not serve.
function makeFixture() {
  const top = fs.mkdtempSync(path.join(os.tmpdir(), 'spinning-square-serve-'));
  const served = path.join(top, 'site');
  fs.mkdirSync(path.join(served, 'folder'), { recursive: true });
  fs.writeFileSync(path.join(served, 'index.html'), page);
  fs.writeFileSync(path.join(top, 'secret.txt'), secret);
  fs.symlinkSync(path.join(top, 'secret.txt'), path.join(served, 'out.txt'));
  fs.symlinkSync('..', path.join(served, 'up'));
  fs.symlinkSync('index.html', path.join(served, 'same.html'));
  return { top, served };
}

// Sends bytes as they are and resolves to { status, text } once the server closes or answers.
function exchange(port, bytes) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(port, '127.0.0.1');
    let text = '';
    socket.setEncoding('latin1');
    socket.on('data', (chunk) => {
      text += chunk;
    });
    socket.on('error', reject);
    socket.on('close', () => {
      const status = Number(/^HTTP\/1\.[01] (\d{3})/.exec(text)?.[1] ?? 0);
      resolve({ status, text });
    });
    socket.setTimeout(5000, () => reject(new Error(`no answer to ${JSON.stringify(bytes.slice(0, 80))}`)));
    // Written, not ended: a half-closed socket may lose an answer still on its way.
    socket.write(bytes);
  });
}

// Each asks the server to close the connection once it has answered.
const request = (target, method = 'GET') =>
  `${method} ${target} HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n`;

const hostile = [
  ['malformed percent-encoding', request('/%E0%A4%A'), 400],
  ['a lone percent sign', request('/%'), 400],
  ['an encoded NUL byte', request('/index.html%00.js'), 400],
  ['a raw NUL byte', request('/index.html\0'), 400],
  ['.. encoded as %2e%2e and %2f', request('/%2e%2e%2fsecret.txt'), 400],
  ['.. with an encoded slash', request('/..%2fsecret.txt'), 400],
  ['.. behind a backslash', request('/..%5csecret.txt'), 400],
  ['.. in an absolute-form target', request('http://127.0.0.1/%2e%2e%2fsecret.txt'), 400],
  ['a folder', request('/folder'), 404],
  ['a folder with its slash', request('/folder/'), 404],
  ['a symbolic link to a file outside', request('/out.txt'), 404],
  ['a symbolic link to the folder above', request('/up/secret.txt'), 404],
  ['a file that is not there', request('/missing.js'), 404],
  ['a very long path', request(`/${'a'.repeat(100000)}`), 431],
  ['a long path under the header limit', request(`/${'a'.repeat(5000)}`), 414],
  ['POST', request('/index.html', 'POST'), 405],
  ['PUT', request('/index.html', 'PUT'), 405],
  ['DELETE', request('/index.html', 'DELETE'), 405],
  ['a request line that is not HTTP', 'GET\r\n\r\n', 400],
  ['a header without a colon', 'GET / HTTP/1.1\r\nHost\r\n\r\n', 400],
];

describe('the static server', () => {
  let fixture;
  let server;
  let port;
  before(async () => {
    fixture = makeFixture();
    server = await serve(fixture.served);
    port = server.address().port;
  });
  after(() => {
    server?.close();
    if (fixture) fs.rmSync(fixture.top, { recursive: true, force: true });
  });

  const assertGetsThePage = async () => {
    const good = await exchange(port, request('/'));
    assert.equal(good.status, 200, `after it, GET / got ${good.status}: ${good.text.slice(0, 200)}`);
    assert.ok(good.text.endsWith(page), 'after it, GET / did not get the page');
  };

  for (const [name, bytes, expected] of hostile) {
    test(`${name}: ${expected}, and the page is still served`, async () => {
      const answer = await exchange(port, bytes);
      assert.equal(answer.status, expected,
                   `expected status ${expected}, got ${answer.status}: ${answer.text.slice(0, 200)}`);
      assert.ok(!answer.text.includes(secret), 'the answer holds the file outside the folder');
      assert.doesNotMatch(answer.text, /\bat .*\.m?js:\d+|Error\b/, 'the answer shows the server\'s inside');
      await assertGetsThePage();
    });
  }

  test('GET serves files, through links that stay inside the folder', async () => {
    for (const target of ['/', '/index.html', '/same.html', '/folder/../index.html']) {
      const answer = await exchange(port, request(target));
      assert.equal(answer.status, 200, `${target}: expected 200, got ${answer.status}`);
      assert.ok(answer.text.endsWith(page), `${target}: not the page`);
      assert.match(answer.text, /\r\nContent-Type: text\/html\r\n/i, `${target}: no HTML type`);
    }
  });

  test('HEAD answers with the length and no body', async () => {
    const answer = await exchange(port, request('/index.html', 'HEAD'));
    assert.equal(answer.status, 200);
    assert.match(answer.text, new RegExp(`\\r\\nContent-Length: ${Buffer.byteLength(page)}\\r\\n`, 'i'));
    assert.ok(answer.text.endsWith('\r\n\r\n'), `a body came with HEAD: ${JSON.stringify(answer.text)}`);
  });
});
