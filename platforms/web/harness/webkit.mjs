// SPDX-License-Identifier: MIT
// WebKitGTK's MiniBrowser, driven through its WebDriver server (WebKitWebDriver) with npm's
// selenium-webdriver, behind the few calls of puppeteer's Browser and Page that the browser
// tests and the web benchmark make, so that the same battery runs on WebKit as on Chromium and
// Firefox.
//
// WebKitWebDriver speaks classic WebDriver only: it has no BiDi session (it refuses
// webSocketUrl), so no console or script-error events reach the client, and no script can be
// put into a document before the page's own. Both come from a small proxy of the adapter's own
// between the browser and the page's server: it puts a prelude at the top of every HTML document
// it passes on, which keeps the page's console calls (every channel) and its uncaught errors and
// rejections for the adapter to collect, and then runs the scripts given to
// evaluateOnNewDocument, on every load, reloads included. What the engine reports by itself
// rather than through the page's console (WebKit's own WebGL warnings, say) is not seen there.
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import path from 'node:path';
import { spawn } from 'node:child_process';
import { Builder, Button, Key, Origin } from 'selenium-webdriver';

// The puppeteer key names the tests use, as WebDriver's keys.
const keys = {
  Escape: Key.ESCAPE, Enter: Key.ENTER, Tab: Key.TAB, Backspace: Key.BACK_SPACE,
  ArrowLeft: Key.ARROW_LEFT, ArrowRight: Key.ARROW_RIGHT, ArrowUp: Key.ARROW_UP,
  ArrowDown: Key.ARROW_DOWN, F1: Key.F1, F12: Key.F12, Home: Key.HOME, Shift: Key.SHIFT,
  Control: Key.CONTROL, Alt: Key.ALT,
};
const keyOf = (name) => keys[name] ?? name;

// Runs in every document before the page's scripts: keeps what the page reports.
function prelude() {
  window.__webkitReports = [];
  const keep = (report) => window.__webkitReports.push(report);
  for (const type of ['log', 'debug', 'info', 'warn', 'error', 'assert']) {
    const write = console[type].bind(console);
    console[type] = (...args) => {
      if (type !== 'assert' || !args[0]) {
        const text = (type === 'assert' ? args.slice(1) : args).map(String).join(' ');
        keep({ kind: 'console', type, text });
      }
      write(...args);
    };
  }
  window.addEventListener('error', (event) =>
    keep({ kind: 'pageerror', text: event.error?.message ?? event.message }));
  window.addEventListener('unhandledrejection', (event) =>
    keep({ kind: 'pageerror', text: String(event.reason?.message ?? event.reason) }));
}

// A port nothing listens on now; another program may take it before WebKitWebDriver binds it,
// so the driver's start is tried again on another port when that happens.
function freePort() {
  return new Promise((resolve, reject) => {
    const probe = net.createServer();
    probe.once('error', reject);
    probe.listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

// A proxy on 127.0.0.1 to one origin, putting these scripts at the top of each HTML document.
async function startProxy(origin, scripts) {
  const server = http.createServer((request, response) => {
    const upstream = http.request(new URL(request.url, origin), {
      method: request.method, headers: { ...request.headers, host: new URL(origin).host },
    }, (answer) => {
      const type = answer.headers['content-type'] ?? '';
      if (!type.startsWith('text/html')) {
        response.writeHead(answer.statusCode, answer.headers);
        answer.pipe(response);
        return;
      }
      const parts = [];
      answer.on('data', (part) => parts.push(part));
      answer.on('end', () => {
        const text = Buffer.concat(parts).toString('utf8');
        const tag = `<script>${scripts().join(';\n')}</script>`;
        const body = /<head[^>]*>/i.test(text) ? text.replace(/<head[^>]*>/i, (h) => h + tag)
                                               : tag + text;
        const headers = { ...answer.headers, 'content-length': Buffer.byteLength(body) };
        response.writeHead(answer.statusCode, headers);
        response.end(request.method === 'HEAD' ? undefined : body);
      });
    });
    upstream.on('error', () => { response.writeHead(502); response.end(); });
    request.pipe(upstream);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return server;
}

class Page {
  // One page at a time per browser (it is the browser's one window), so that no page left open
  // by a failed test can take the reports of the next one; a closed page takes no commands.
  constructor(driver, queue) {
    this.driver = driver;
    this.queue = queue;
    this.closed = false;
    this.listeners = { console: [], pageerror: [] };
    this.preloads = [`(${prelude})()`];
    this.proxies = new Map();
    this.keyboard = {
      press: (key) => this.act((a) => a.keyDown(keyOf(key)).keyUp(keyOf(key))),
      down: (key) => this.act((a) => a.keyDown(keyOf(key))),
      up: (key) => this.act((a) => a.keyUp(keyOf(key))),
    };
    const buttonOf = (options) => (options?.button === 'right' ? Button.RIGHT : Button.LEFT);
    this.position = { x: 0, y: 0 };
    const to = (a, x, y) => {
      this.position = { x: Math.round(x), y: Math.round(y) };
      return a.move({ origin: Origin.VIEWPORT, ...this.position });
    };
    this.mouse = {
      click: (x, y, options) =>
        this.act((a) => to(a, x, y).press(buttonOf(options)).release(buttonOf(options))),
      move: (x, y, options) => this.act((a) => {
        const steps = options?.steps ?? 1, from = this.position;
        for (let i = 1; i <= steps; i++)
          to(a, from.x + ((x - from.x) * i) / steps, from.y + ((y - from.y) * i) / steps);
        return a;
      }),
      down: (options) => this.act((a) => a.press(buttonOf(options))),
      up: (options) => this.act((a) => a.release(buttonOf(options))),
    };
    // What the document reports, collected 50 ms after the last collection ended, never two at
    // once.
    const poll = () => {
      this.polling = setTimeout(() => this.collect().catch(() => {}).finally(() => {
        if (!this.closed) poll();
      }), 50);
    };
    poll();
  }

  on(event, listener) {
    this.listeners[event].push(listener);
  }

  async evaluateOnNewDocument(fn, ...args) {
    this.preloads.push(`(${fn})(...${JSON.stringify(args)})`);
  }

  // Through a proxy to the URL's origin, so that every document gets the preloads. A file URL
  // straight, as no proxy can pass it: it takes none of the caller's, and its console and
  // errors are not reported (the prelude that reports them cannot reach it either).
  async goto(url) {
    const target = new URL(url);
    if (target.protocol === 'file:') {
      if (this.preloads.length > 1) throw new Error(`${url}: a file URL takes no preloads`);
      await this.command((d) => d.get(url));
      return;
    }
    if (!this.proxies.has(target.origin))
      this.proxies.set(target.origin, await startProxy(target.origin, () => this.preloads));
    const port = this.proxies.get(target.origin).address().port;
    await this.command((d) => d.get(`http://127.0.0.1:${port}${target.pathname}${target.search}`));
  }

  // Runs one WebDriver command, after those sent before it (by this page or another of the
  // browser) have been answered: WebKitWebDriver does not answer a script sent while a page
  // loads until the load is over, and the load never ends while it waits.
  command(send) {
    if (this.closed) return Promise.reject(new Error('this page is closed'));
    return this.queue.run(() => send(this.driver));
  }

  // As puppeteer's: the function's value (awaited), undefined included, which WebDriver's JSON
  // would otherwise give as null.
  async evaluate(fn, ...args) {
    const value = await this.command((d) => d.executeScript(
      `return Promise.resolve((${fn}).apply(null, arguments))` +
      '.then(function (v) { return v === undefined ? { undefined: true } : v; })', ...args));
    await this.collect();
    return value?.undefined === true && Object.keys(value).length === 1 ? undefined : value;
  }

  // As puppeteer's: an error the function throws in the page is thrown here, at once; a
  // document that cannot run it (one being replaced, in a reload) holds nothing yet.
  async waitForFunction(fn, options = {}, ...args) {
    const timeout = options.timeout ?? 30000;
    let unanswered;
    for (const start = Date.now(); ;) {
      let seen;
      try {
        seen = await this.command((d) => d.executeScript(
          `try { return { holds: !!(${fn}).apply(null, arguments) }; }` +
          ' catch (e) { return { threw: String(e && e.stack || e) }; }', ...args));
      } catch (error) {
        if (this.closed) throw error;
        unanswered = error;
      }
      if (seen?.threw !== undefined) throw new Error(`${fn} threw in the page: ${seen.threw}`);
      if (seen?.holds) return;
      if (Date.now() - start > timeout) {
        throw new Error(`waiting for ${fn} timed out after ${timeout} ms` +
                        (seen ? '' : `; the page last answered: ${unanswered?.message}`));
      }
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
  }

  // What the document has reported since the last look, handed to the listeners.
  async collect() {
    const reports = await this.command((d) => d.executeScript(
      'var r = window.__webkitReports || []; window.__webkitReports = []; return r;'));
    for (const report of reports ?? []) {
      if (report.kind === 'pageerror') {
        for (const listener of this.listeners.pageerror) listener(new Error(report.text));
      } else {
        const message = { type: () => report.type, text: () => report.text };
        for (const listener of this.listeners.console) listener(message);
      }
    }
  }

  async act(build) {
    await this.command((d) => build(d.actions({ async: true })).perform());
  }

  // What the document still has to report goes to the listeners; then the window is emptied,
  // and the page takes no more commands.
  async close() {
    if (this.closed) return;
    clearTimeout(this.polling);
    await this.collect().catch(() => {});
    await this.command((d) => d.get('about:blank')).catch(() => {});
    this.stop();
  }

  // No more polling, commands or documents through the proxies.
  stop() {
    this.closed = true;
    clearTimeout(this.polling);
    for (const proxy of this.proxies.values()) proxy.close();
    this.onClose?.();
  }
}

// WebDriver commands one after another: each starts once the one before it has been answered.
function commandQueue() {
  let last = Promise.resolve();
  return {
    run(send) {
      const answer = last.then(send);
      last = answer.catch(() => {});
      return answer;
    },
  };
}

// The MiniBrowser WebKitWebDriver is to start: WEBKIT_MINIBROWSER, else the one a WebKitGTK
// library package installs beside itself.
function findMiniBrowser() {
  if (process.env.WEBKIT_MINIBROWSER) return process.env.WEBKIT_MINIBROWSER;
  for (const lib of ['/usr/lib', '/usr/lib64']) {
    let triples = [];
    try { triples = fs.readdirSync(lib); } catch { continue; }
    for (const triple of ['', ...triples]) {
      for (const api of ['webkitgtk-6.0', 'webkit2gtk-4.1', 'webkit2gtk-4.0']) {
        const candidate = path.join(lib, triple, api, 'MiniBrowser');
        if (fs.existsSync(candidate)) return candidate;
      }
    }
  }
  throw new Error('no MiniBrowser in a WebKitGTK library folder (set WEBKIT_MINIBROWSER to its full path)');
}

// WebKitWebDriver on a free port of this display, once it answers; tried again on another port
// when it ends before that (the port it was given taken in the meantime).
async function startWebDriver(webDriver, display) {
  let said = '';
  for (let attempt = 1; ; attempt++) {
    const port = await freePort();
    const server = spawn(webDriver, [`--port=${port}`], {
      env: { ...process.env, DISPLAY: display }, stdio: ['ignore', 'ignore', 'pipe'],
    });
    said = '';
    server.stderr.on('data', (text) => { said += text; });
    const url = `http://127.0.0.1:${port}`;
    for (const start = Date.now(); ;) {
      const ready = await fetch(`${url}/status`).then((r) => r.json()).then((s) => s.value?.ready,
                                                                           () => false);
      if (ready) return { server, url };
      if (server.exitCode !== null) break;
      if (Date.now() - start > 10000) {
        server.kill();
        throw new Error(`WebKitWebDriver did not answer on port ${port} within 10 s: ${said}`);
      }
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    if (attempt === 3) throw new Error(`WebKitWebDriver did not start, three times: ${said}`);
  }
}

// Starts WebKitWebDriver on this display and a MiniBrowser session through it; a browser with
// the calls of puppeteer's that the tests make.
export async function launchWebKit(webDriver, display) {
  const { server, url } = await startWebDriver(webDriver, display);
  let driver;
  try {
    driver = await new Builder().usingServer(url).withCapabilities({
      browserName: 'MiniBrowser',
      'webkitgtk:browserOptions': { binary: findMiniBrowser(), args: ['--automation'] },
    }).build();
  } catch (error) {
    server.kill();
    throw error;
  }
  const capabilities = await driver.getCapabilities();
  const queue = commandQueue();
  let page = null;
  return {
    version: async () => `WebKitGTK ${capabilities.get('browserVersion')} (MiniBrowser)`,
    newPage: async () => {
      if (page) throw new Error('the WebKit adapter drives one page at a time: close the last one first');
      page = new Page(driver, queue);
      const opened = page;
      opened.onClose = () => { if (page === opened) page = null; };
      return page;
    },
    // As puppeteer's: the browser's page goes with it (its polling and proxies too, which would
    // otherwise keep Node running).
    close: async () => {
      page?.stop();
      await driver.quit().catch(() => {});
      server.kill();
    },
  };
}
