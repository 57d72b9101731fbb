// SPDX-License-Identifier: MIT
// The web build in three browser engines, Debian's Chromium and Firefox and WebKitGTK's
// MiniBrowser (../harness), served from 127.0.0.1 by a static server this test starts and stops.
// The same battery runs on all three. A script put into the page before the program loads wraps
// the WebGL context the toolkit creates: it counts frames (one colour clear each) and copies
// chosen frames' pixels right after they are drawn, in the same task, so that frame k is judged
// exactly by the desktop builds' reference picture (frame-check).
//
// Firefox and MiniBrowser run on a private Xvfb of this test's own; Firefox headless has no
// WebGL, which is the case the page must report plainly.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { spawnSync } from 'node:child_process';
import { chromium, firefox, startXvfb, webkit } from '../harness/browsers.mjs';
import { serve } from '../serve.mjs';

const here = path.dirname(new URL(import.meta.url).pathname);
const webBuild = path.resolve(process.env.SPIN_WEB_BUILD ?? path.join(here, '../../../build/web'));
const frameCheck = path.resolve(process.env.SPIN_FRAME_CHECK ??
                                path.join(here, '../../../build/linux/tools/frame-check'));
// The window the program must open, from the same oracle that judges the frames (read before the
// tests, from frame-check).
let windowTitle, windowWidth, windowHeight, exactLine;

// The engines the battery runs in: all three, or those SPIN_ENGINES names (Chromium,Firefox,
// WebKit), as the release check runs the bundle in one: the same files had all three in the web
// build's own run.
const named = process.env.SPIN_ENGINES?.split(',');
const engines = [chromium, firefox, webkit].filter((e) => !named || named.includes(e.name));
if (engines.length === 0) throw new Error(`SPIN_ENGINES=${process.env.SPIN_ENGINES} names no engine`);

// Runs in the page before any of its scripts.
function installProbe(wantedFrames) {
  const probe = { frames: 0, wanted: new Set(wantedFrames), captures: {} };
  window.probe = probe;
  probe.requestNext = () => { probe.wanted.add(probe.frames); return probe.frames; };
  const getContext = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function (type, ...rest) {
    const gl = getContext.call(this, type, ...rest);
    if (!gl || gl.probed || !/webgl/.test(type)) return gl;
    gl.probed = true;
    probe.gl = gl;
    let drawing = -1;
    const clear = gl.clear.bind(gl);
    gl.clear = (mask) => {
      if (mask & gl.COLOR_BUFFER_BIT) drawing = probe.frames++;
      return clear(mask);
    };
    const capture = () => {
      if (!probe.wanted.has(drawing) || probe.captures[drawing]) return;
      const width = gl.drawingBufferWidth, height = gl.drawingBufferHeight;
      const pixels = new Uint8Array(width * height * 4);
      gl.readPixels(0, 0, width, height, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
      let text = '';
      for (let i = 0; i < pixels.length; i += 0x8000)
        text += String.fromCharCode.apply(null, pixels.subarray(i, i + 0x8000));
      probe.captures[drawing] = {
        width, height, viewport: Array.from(gl.getParameter(gl.VIEWPORT)), pixels: btoa(text),
      };
    };
    for (const name of ['drawArrays', 'drawElements']) {
      const draw = gl[name].bind(gl);
      gl[name] = (...args) => { const result = draw(...args); capture(); return result; };
    }
    return gl;
  };
}

let server, origin;
// Frames go here for frame-check; it leaves pictures of any mismatch beside them.
const scratch = path.join(webBuild, 'test-output');

before(async () => {
  const window = spawnSync(frameCheck, ['--window'], { encoding: 'utf8' });
  if (window.status !== 0) {
    throw new Error(`frame-check (${frameCheck}) did not say what the window must be: ` +
                    `${window.error?.message ?? window.stderr}`);
  }
  ({ title: windowTitle, width: windowWidth, height: windowHeight, exactLine } =
    JSON.parse(window.stdout));
  fs.rmSync(scratch, { recursive: true, force: true });
  fs.mkdirSync(scratch, { recursive: true });
  server = await serve(webBuild);
  origin = `http://127.0.0.1:${server.address().port}`;
});

after(() => new Promise((resolve) => (server ? server.close(resolve) : resolve())));

// Opens the page with the probe in it, for the test t: the page is closed when the test ends,
// whether it passed or not. Whatever the page reports as an error or a warning (uncaught
// exceptions, console errors and warnings) is kept in `complaints`; what it puts on the
// console's debug channel, in `notes`.
async function open(t, browser, { wantedFrames = [], drawing = true, url = `${origin}/index.html` } = {}) {
  const page = await browser.newPage();
  t.after(() => page.close());
  const complaints = [], notes = [];
  page.on('pageerror', (error) => complaints.push(`uncaught: ${error.message ?? error}`));
  page.on('console', (message) => {
    const type = message.type();
    if (['error', 'warn', 'warning', 'assert'].includes(type))
      complaints.push(`${type}: ${message.text()}`);
    else if (type === 'debug') notes.push(message.text());
  });
  await page.evaluateOnNewDocument(installProbe, wantedFrames);
  await page.goto(url);
  if (drawing) await page.waitForFunction(() => window.probe.frames > 0);
  return { page, complaints, notes };
}

// Waits for a condition on what the page has reported so far (console messages come in their
// own time); when it does not come true within the time-out, fails, saying what it waited for
// and what was seen.
async function until(condition, waitingFor, seen, timeout = 5000) {
  for (const start = Date.now(); !condition();) {
    if (Date.now() - start > timeout)
      assert.fail(`waited ${timeout} ms for ${waitingFor}; saw ${JSON.stringify(seen())}`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

// Opens index.html?check, the page checking itself (check.js), with these scripts put into it
// first, and waits for its outcome: {status, text}, what its panel says, and the pictures it
// shows (their captions, and whether a pixel is marked on each). Uncaught errors and console
// errors are kept in `complaints`.
async function checkPage(t, browser, before = [], url = `${origin}/index.html?check`, ...args) {
  const page = await browser.newPage();
  t.after(() => page.close());
  const complaints = [];
  page.on('pageerror', (error) => complaints.push(`uncaught: ${error.message ?? error}`));
  page.on('console', (message) => {
    if (message.type() === 'error') complaints.push(`error: ${message.text()}`);
  });
  for (const script of before) await page.evaluateOnNewDocument(script, ...args);
  await page.goto(url);
  await page.waitForFunction(() => window.spinCheck !== undefined, { timeout: 40000 });
  const seen = await page.evaluate(() => {
    const marked = (canvas) => {
      const context = canvas.getContext('2d');
      const data = context.getImageData(0, 0, canvas.width, canvas.height).data;
      for (let i = 0; i < data.length; i += 4)
        if (data[i] === 255 && data[i + 1] === 0 && data[i + 2] === 255) return true;
      return false;
    };
    return {
      outcome: window.spinCheck,
      panel: document.getElementById('check').innerText,
      pictures: Array.from(document.querySelectorAll('#check figure')).map((figure) => ({
        caption: figure.querySelector('figcaption').textContent,
        marked: marked(figure.querySelector('canvas')),
      })),
    };
  });
  return { page, complaints, ...seen };
}

// Runs in the page before any of its scripts: one fault the check exists to catch, by name.
//   still, clockwise  every frame's rotation taken out, or made the other way (the matrix the
//                     GL layer hands WebGL)
//   colour            every corner's colour 3 per cent short (the vertices it hands WebGL)
//   stops             the program ended with status 0 after 100 frames (Escape typed then)
//   crash             the program stopped by an error after 100 frames
//   escape            Escape kept from the program
function injectFault(fault) {
  const gl = WebGLRenderingContext.prototype;
  const uniform = gl.uniformMatrix4fv, buffer = gl.bufferData, clear = gl.clear;
  if (fault === 'still' || fault === 'clockwise') {
    gl.uniformMatrix4fv = function (at, transpose, m) {
      const r = Array.from(m);
      if (fault === 'still') [r[0], r[1], r[4], r[5]] = [1, 0, 0, 1];
      else [r[1], r[4]] = [-r[1], -r[4]];
      return uniform.call(this, at, transpose, new Float32Array(r));
    };
  }
  if (fault === 'colour') {
    gl.bufferData = function (target, data, usage) {
      const v = Float32Array.from(data);
      for (let i = 0; i + 4 < v.length; i += 5)
        for (let k = 2; k < 5; k++) v[i + k] *= 0.97;
      return buffer.call(this, target, v, usage);
    };
  }
  let frames = 0;
  if (fault === 'stops' || fault === 'crash') {
    gl.clear = function (mask) {
      if (++frames > 100) {
        if (fault === 'crash') throw new Error('a fault of the test: the program crashes');
        if (frames === 101)
          window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
      }
      return clear.call(this, mask);
    };
  }
  if (fault === 'escape') {
    window.addEventListener('keydown', (event) => {
      if (event.key === 'Escape') event.stopImmediatePropagation();
    }, true);
  }
}

async function captured(page, k, timeout = 30000) {
  await page.waitForFunction((k) => window.probe.captures[k] !== undefined, { timeout }, k);
  return page.evaluate((k) => window.probe.captures[k], k);
}

// Judges frames with frame-check: the square at each frame's own angle, over its viewport. Each
// frame's pixels go to a file of their own; its number, viewport and size on the command line.
function judge(engine, frames) {
  let ok = true, report = '';
  for (const [k, frame] of frames) {
    const file = path.join(scratch, `${engine}-frame-${k}.rgba`);
    fs.writeFileSync(file, Buffer.from(frame.pixels, 'base64'));
    const result = spawnSync(frameCheck, [`--frame=${k}`, `--viewport=${frame.viewport.join(',')}`,
                                          `--size=${frame.width}x${frame.height}`, file],
                             { encoding: 'utf8' });
    ok &&= result.status === 0;
    report += (result.stdout ?? '') + (result.stderr ?? '');
  }
  return { ok, report };
}

// Keys other than Escape, with the modifiers held while they are pressed.
const otherKeys = [['q'], ['Q', 'Shift'], [' '], ['Enter'], ['a'], ['Z', 'Shift'], ['Tab'],
                   ['Backspace'], ['ArrowLeft'], ['ArrowUp'], ['F1'], ['F12'], ['Home'],
                   ['c', 'Control']];

async function press(page, key, modifier) {
  if (modifier) await page.keyboard.down(modifier);
  await page.keyboard.press(key);
  if (modifier) await page.keyboard.up(modifier);
}

for (const engine of engines) {
  describe(engine.name, () => {
    let browser, xvfb;

    before(async () => {
      if (engine.needsDisplay) xvfb = await startXvfb();
      browser = await engine.launch(xvfb?.display);
    });

    after(async () => {
      await browser?.close();
      xvfb?.stop();
    });

    test('the window is the 352 × 288 canvas and its title becomes the page title', async (t) => {
      t.diagnostic(`${engine.name} ${await browser.version()}`);
      const { page, complaints } = await open(t, browser);
      const seen = await page.evaluate(() => {
        const canvas = document.getElementById('canvas');
        return { title: document.title, width: canvas.width, height: canvas.height,
                 shownWidth: canvas.clientWidth, shownHeight: canvas.clientHeight };
      });
      assert.deepEqual(seen, { title: windowTitle, width: windowWidth, height: windowHeight,
                               shownWidth: windowWidth, shownHeight: windowHeight });
      assert.deepEqual(complaints, []);
    });

    test('the console stays quiet: nothing at start, and any report of the runtime is an error',
         async (t) => {
      const { page, complaints, notes } = await open(t, browser);
      await page.waitForFunction(() => window.probe.frames > 10);
      assert.deepEqual({ complaints, notes }, { complaints: [], notes: [] }, 'at start');
      const report = 'spinning-square: something went wrong (sent by the test)';
      await page.evaluate((text) => Module.printErr(text), report);
      await until(() => complaints.length > 0, 'the report as an error', () => complaints);
      assert.deepEqual(complaints, [`error: ${report}`]);
    });

    // As a user opens the unpacked release: from disk, where a browser fetches no file beside
    // the page. The page's own check judges its frames there (the tests' probe comes into WebKit
    // through a proxy, which a file URL does not pass).
    const fromDisk = new URL(`file://${path.join(webBuild, 'index.html')}`).href;
    test('opened from disk, the page checks itself: its frames are exact', async (t) => {
      const { outcome, complaints } = await checkPage(t, browser, [], `${fromDisk}?check`);
      assert.deepEqual(outcome, { status: 'exact', text: exactLine });
      assert.deepEqual(complaints, []);
    });

    test('opened from disk, the program starts and keeps running', async (t) => {
      const page = await browser.newPage();
      t.after(() => page.close());
      await page.goto(fromDisk);
      await page.waitForFunction((title) => document.title === title, { timeout: 10000 },
                                 windowTitle);
      await new Promise((resolve) => setTimeout(resolve, 500));
      assert.equal(await page.evaluate(() => window.exitStatus), undefined, 'it ended');
      assert.equal(await page.evaluate(() => document.getElementById('no-webgl')), null);
    });

    // Frames up to a quarter turn: frame 1440, a whole turn on, is judged by the page's own
    // check (index.html?check, below) with the same oracle, so this need not wait six seconds
    // of the page's 4 ms pacing for it again.
    test('chosen frames show the square at 0.25 degrees a frame, anticlockwise', async (t) => {
      const wanted = [0, 1, 100, 360];
      const { page, complaints } = await open(t, browser, { wantedFrames: wanted });
      const frames = [];
      for (const k of wanted) frames.push([k, await captured(page, k)]);
      for (const [k, frame] of frames)
        assert.deepEqual(frame.viewport, [0, 0, windowWidth, windowHeight], `viewport of frame ${k}`);
      const { ok, report } = judge(engine.name, frames);
      assert.ok(ok, report);
      assert.deepEqual(complaints, []);
    });

    test('other keys and the mouse change nothing: each next frame is at its own angle', async (t) => {
      const { page, complaints } = await open(t, browser);
      const nextFrameIsRight = async (after) => {
        // A frame drawn after the input was handled, numbered on from the frames before it.
        const k = await page.evaluate(() => window.probe.requestNext());
        const { ok, report } = judge(engine.name, [[k, await captured(page, k, 10000)]]);
        assert.ok(ok, `after ${after}: ${report}`);
      };
      for (const [key, modifier] of otherKeys) {
        await press(page, key, modifier);
        await nextFrameIsRight(modifier ? `${modifier}+${key}` : key);
      }
      const middle = await page.evaluate(() => {
        const box = document.getElementById('canvas').getBoundingClientRect();
        return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
      });
      await page.mouse.click(middle.x, middle.y);
      await page.mouse.click(middle.x, middle.y, { button: 'right' });
      await page.mouse.move(middle.x - 100, middle.y - 80);
      await page.mouse.down();
      await page.mouse.move(middle.x + 100, middle.y + 80, { steps: 10 });
      await page.mouse.up();
      await nextFrameIsRight('the mouse');
      assert.equal(await page.evaluate(() => window.exitStatus), undefined, 'it ended');
      assert.deepEqual(complaints, []);
    });

    // WEBGL_lose_context does on demand what a GPU reset or a reclaiming mobile browser does.
    const loseContext = (page) => page.evaluate(() => {
      window.probe.lost = window.probe.gl.getExtension('WEBGL_lose_context');
      window.probe.lost.loseContext();
      window.probe.lostAt = window.probe.frames;
    });
    // Gives the lost context back; the number of the next frame, the first drawn after it.
    const giveBack = (page) => page.evaluate(() => {
      const next = window.probe.requestNext();
      window.probe.lost.restoreContext();
      return next;
    });
    const framesStayAt = async (page, what) => {
      await new Promise((resolve) => setTimeout(resolve, 300));
      const [at, now] = await page.evaluate(() => [window.probe.lostAt, window.probe.frames]);
      assert.ok(now <= at + 1, `${what}: it went on drawing, ${now - at} frames after the loss`);
    };

    test('a lost context given back: the program goes on from the frame it had reached',
         async (t) => {
      const { page, complaints } = await open(t, browser);
      await page.waitForFunction(() => window.probe.frames > 10);
      await loseContext(page);
      await framesStayAt(page, 'while the context is lost');
      const asked = Date.now();
      // The next frame drawn is the one after the last before the loss: no reload, no frame 0.
      await page.evaluate(() => { window.beforeTheLoss = true; });
      const next = await giveBack(page);
      const nextFrame = await captured(page, next, 10000);
      t.diagnostic(`frame ${next} drawn ${Date.now() - asked} ms after the context was given back`);
      const later = await page.evaluate(() => window.probe.requestNext());
      const laterFrame = await captured(page, later, 10000);
      assert.equal(await page.evaluate(() => window.beforeTheLoss), true, 'the page was loaded again');
      assert.ok(next <= (await page.evaluate(() => window.probe.lostAt)) + 1,
                `frame ${next} is not the one after the loss`);
      const { ok, report } = judge(engine.name, [[next, nextFrame], [later, laterFrame]]);
      assert.ok(ok, report);
      assert.deepEqual(complaints, []);
    });

    test('a lost context not given back: the page says so, draws no more, nothing is uncaught',
         async (t) => {
      const { page, complaints } = await open(t, browser);
      await page.waitForFunction(() => window.probe.frames > 10);
      await loseContext(page);
      await page.waitForFunction(() => window.exitStatus !== undefined, { timeout: 10000 });
      assert.equal(await page.evaluate(() => window.exitStatus), 1);
      assert.match(await page.evaluate(() => document.body.innerText), /lost its WebGL context/);
      await framesStayAt(page, 'after it ended');
      await until(() => complaints.length > 0, 'an error on the console', () => complaints);
      assert.equal(complaints.length, 1, `complaints: ${JSON.stringify(complaints)}`);
      assert.match(complaints[0], /^error: .*WebGL context was lost for good/);
    });

    test('index.html?check: the page judges its own frames exact, Escape ends it with status 0, ' +
         'and what it says can be read', async (t) => {
      const { page, outcome, panel, pictures, complaints } = await checkPage(t, browser);
      t.diagnostic(`it showed: ${panel.split('\n').filter(Boolean).join(' | ')}`);
      assert.deepEqual(outcome, { status: 'exact', text: exactLine });
      assert.match(panel, /^GL renderer: ./m);
      assert.match(panel, /^GL version: ./m);
      assert.deepEqual(pictures, []);
      assert.deepEqual(complaints, []);
      assert.equal(await page.evaluate(() => window.exitStatus), 0);
      // Each line against what is behind it: WCAG's contrast of at least 4.5 to 1 for text.
      const contrasts = await page.evaluate(() => {
        const luminance = (colour) => {
          const [r, g, b] = colour.match(/[\d.]+/g).slice(0, 3).map(Number).map((c) => {
            const s = c / 255;
            return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
          });
          return 0.2126 * r + 0.7152 * g + 0.0722 * b;
        };
        const behind = (element) => {
          for (let e = element; e; e = e.parentElement) {
            const background = getComputedStyle(e).backgroundColor;
            const alpha = background.match(/[\d.]+/g)?.[3];
            if (background !== 'transparent' && alpha !== '0') return background;
          }
          return 'rgb(255, 255, 255)';
        };
        return Array.from(document.querySelectorAll('#check p')).map((line) => {
          const [a, b] = [luminance(getComputedStyle(line).color), luminance(behind(line))];
          return { line: line.textContent, ratio: (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05) };
        });
      });
      assert.ok(contrasts.length >= 3, JSON.stringify(contrasts));
      for (const { line, ratio } of contrasts)
        assert.ok(ratio >= 4.5, `"${line}": contrast ${ratio.toFixed(2)} to 1`);
    });

    // The faults the check exists to catch, a row each, as the desktop checks' tests have them:
    // put into the page before it loads, the line the check must end with and how it ends.
    const faults = [
      ['a square that does not turn', 'still', 'not exact',
       /^frame 1 is not drawn exactly: .*against the square at 0\.25 degrees/],
      ['a square that turns clockwise', 'clockwise', 'not exact',
       /^frame 1 is not drawn exactly: .*against the square at 0\.25 degrees/],
      ['a wrong colour', 'colour', 'not exact',
       /^frame 1 is not drawn exactly: .*[1-9][0-9]* square pixels off by more than 2 steps/],
      ['a frame never drawn', 'stops', 'not exact',
       /^frame 360 was never drawn: the program exited with status 0$/],
      ['the program crashing', 'crash', 'not exact',
       /^frame 360 was never drawn: the program crashed \(.*\)$/],
      ['Escape ignored', 'escape', 'not exact',
       /^Escape did not end it with status 0: it was still running after 5 s$/],
    ];
    for (const [name, fault, status, line] of faults) {
      test(`index.html?check: ${name} is caught`, async (t) => {
        const { outcome } = await checkPage(t, browser, [injectFault], undefined, fault);
        assert.equal(outcome.status, status, outcome.text);
        assert.match(outcome.text, line);
      });
    }

    test('index.html?check: a frame drawn wrong is found, and shown beside the exact one',
         async (t) => {
      // A GL that clears to grey where the program asks for black (GL's initial clear colour).
      const grey = () => {
        const clear = WebGLRenderingContext.prototype.clear;
        WebGLRenderingContext.prototype.clear = function (mask) {
          this.clearColor(0.25, 0.25, 0.25, 1);
          return clear.call(this, mask);
        };
      };
      const { outcome, pictures, complaints } = await checkPage(t, browser, [grey]);
      assert.equal(outcome.status, 'not exact', outcome.text);
      assert.match(outcome.text, /^frame 1 is not drawn exactly: .*expected \(0,0,0\), saw \(64,64,64\)/);
      assert.deepEqual(pictures, [{ caption: 'frame 1, as drawn', marked: true },
                                  { caption: 'frame 1, exact', marked: true }]);
      assert.deepEqual(complaints, []);
    });

    test('index.html?check: a context lost during the check makes it impossible, never exact',
         async (t) => {
      const lose = () => {
        const clear = WebGLRenderingContext.prototype.clear;
        let frames = 0;
        WebGLRenderingContext.prototype.clear = function (mask) {
          if (++frames === 50) this.getExtension('WEBGL_lose_context').loseContext();
          return clear.call(this, mask);
        };
      };
      const { outcome } = await checkPage(t, browser, [lose]);
      assert.equal(outcome.status, 'could not check', outcome.text);
      assert.match(outcome.text, /WebGL context was lost/);
    });

    // Escape, and Control+[, which types the same character 27 on the desktop.
    for (const [key, modifier] of [['Escape'], ['[', 'Control']]) {
      const name = modifier ? `${modifier}+${key}` : key;
      test(`${name} ends the program with status 0, drawing stops for good, nothing is logged`,
           async (t) => {
        const { page, complaints } = await open(t, browser);
        await page.waitForFunction(() => window.probe.frames > 10);
        await press(page, key, modifier);
        await page.waitForFunction(() => window.exitStatus !== undefined, { timeout: 10000 });
        assert.equal(await page.evaluate(() => window.exitStatus), 0);
        const stoppedAt = await page.evaluate(() => window.probe.frames);
        await new Promise((resolve) => setTimeout(resolve, 500)); // a hundred idle passes at 4 ms
        assert.equal(await page.evaluate(() => window.probe.frames), stoppedAt,
                     `it drew after ${name}`);
        assert.deepEqual(complaints, []);
      });
    }

    // Lost and given back at awkward moments: before the first frame (taken away as the program
    // sets its viewport, once it watches for the loss), and twice in a row. Each time the program goes on,
    // every frame at its own angle, and nothing is uncaught.
    test('a context lost before the first frame, then given back: the program draws from there',
         async (t) => {
      const loseAtOnce = () => {
        const viewport = WebGLRenderingContext.prototype.viewport;
        WebGLRenderingContext.prototype.viewport = function (...args) {
          if (!window.lostAtStart) {
            window.lostAtStart = this.getExtension('WEBGL_lose_context');
            window.lostAtStart.loseContext();
          }
          return viewport.apply(this, args);
        };
      };
      const page = await browser.newPage();
      t.after(() => page.close());
      const complaints = [];
      page.on('pageerror', (error) => complaints.push(`uncaught: ${error.message ?? error}`));
      page.on('console', (message) => {
        if (['error', 'warn', 'warning'].includes(message.type()))
          complaints.push(`${message.type()}: ${message.text()}`);
      });
      await page.evaluateOnNewDocument(installProbe, []);
      await page.evaluateOnNewDocument(loseAtOnce);
      await page.goto(`${origin}/index.html`);
      await page.waitForFunction(() => document.title !== 'Loading…');
      await new Promise((resolve) => setTimeout(resolve, 300));
      const drawnWhileLost = await page.evaluate(() => window.probe.frames);
      assert.ok(drawnWhileLost <= 1, `${drawnWhileLost} frames drawn while the context was lost`);
      const k = await page.evaluate(() => {
        const next = window.probe.requestNext();
        window.lostAtStart.restoreContext();
        return next;
      });
      const { ok, report } = judge(engine.name, [[k, await captured(page, k, 10000)]]);
      assert.ok(ok, report);
      assert.deepEqual(complaints, []);
    });

    test('a context lost and given back twice in a row: the program goes on each time',
         async (t) => {
      const { page, complaints } = await open(t, browser);
      await page.waitForFunction(() => window.probe.frames > 10);
      const frames = [];
      for (let time = 0; time < 2; time++) {
        await loseContext(page);
        await framesStayAt(page, `while the context is lost (${time + 1})`);
        const k = await giveBack(page);
        frames.push([k, await captured(page, k, 10000)]);
      }
      const { ok, report } = judge(engine.name, frames);
      assert.ok(ok, report);
      assert.deepEqual(complaints, []);
    });

    test('Escape while the context is lost ends it with status 0; given back, nothing is drawn',
         async (t) => {
      const { page, complaints } = await open(t, browser);
      await page.waitForFunction(() => window.probe.frames > 10);
      await loseContext(page);
      await framesStayAt(page, 'while the context is lost');
      await page.keyboard.press('Escape');
      await page.waitForFunction(() => window.exitStatus !== undefined, { timeout: 10000 });
      assert.equal(await page.evaluate(() => window.exitStatus), 0);
      await page.evaluate(() => window.probe.lost.restoreContext());
      // Past the few seconds after which a lost context counts as gone for good.
      await new Promise((resolve) => setTimeout(resolve, 3500));
      await framesStayAt(page, 'after it ended');
      assert.equal(await page.evaluate(() => document.getElementById('no-webgl')), null,
                   'the page says the context was lost for good');
      assert.deepEqual(complaints, []);
    });
  });
}

describe('Firefox without a display (no WebGL)', { skip: !engines.includes(firefox) }, () => {
  let browser;
  before(async () => { browser = await firefox.launch(undefined); });
  after(async () => { await browser?.close(); });

  test('index.html?check says the check could not be made, never that it is exact',
       async (t) => {
    const { outcome } = await checkPage(t, browser);
    assert.equal(outcome.status, 'could not check', outcome.text);
    assert.match(outcome.text, /ended with status 1/);
  });

  test('the page says it needs WebGL, logs one error and the program ends with status 1',
       async (t) => {
    const { page, complaints } = await open(t, browser, { drawing: false });
    await page.waitForFunction(() => window.exitStatus !== undefined, { timeout: 10000 });
    assert.equal(await page.evaluate(() => window.exitStatus), 1);
    const text = await page.evaluate(() => document.body.innerText);
    assert.match(text, /This page needs WebGL/);
    await new Promise((resolve) => setTimeout(resolve, 500));
    assert.equal(await page.evaluate(() => window.probe.frames), 0, 'it drew');
    assert.equal(complaints.length, 1, `complaints: ${JSON.stringify(complaints)}`);
    assert.match(complaints[0], /^error: .*WebGL/);
  });
});
