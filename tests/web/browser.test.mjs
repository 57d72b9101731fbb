// The web build in headless Chromium (Debian's, driven by playwright-core), served from
// 127.0.0.1 by a static server this test starts and stops. A script put into the page before the
// program loads wraps the WebGL context the toolkit creates: it counts frames (one colour clear
// each) and copies chosen frames' pixels right after they are drawn, in the same task, so frame
// k is judged exactly by the same reference picture as the desktop builds (frame-check).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { spawnSync } from 'node:child_process';
import { chromium } from 'playwright-core';
import { serve } from '../../web/serve.mjs';

const here = path.dirname(new URL(import.meta.url).pathname);
const webBuild = path.resolve(process.env.SPIN_WEB_BUILD ?? path.join(here, '../../build/web'));
const frameCheck = path.resolve(process.env.SPIN_FRAME_CHECK ??
                                path.join(here, '../../build/linux/tools/frame-check'));

function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH ?? '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = path.join(dir, name);
      try {
        fs.accessSync(candidate, fs.constants.X_OK);
        return candidate;
      } catch {}
    }
  }
  throw new Error('no chromium on PATH (set CHROMIUM to its full path)');
}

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
    let drawing = -1;
    const clear = gl.clear.bind(gl);
    gl.clear = (mask) => {
      if (mask & gl.COLOR_BUFFER_BIT) drawing = probe.frames++;
      return clear(mask);
    };
    const capture = () => {
      if (!probe.wanted.has(drawing)) return;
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

let server, browser, origin;
// Frames go here for frame-check; it leaves pictures of any mismatch beside them.
const scratch = path.join(webBuild, 'test-output');
fs.rmSync(scratch, { recursive: true, force: true });
fs.mkdirSync(scratch, { recursive: true });

before(async () => {
  server = await serve(webBuild);
  origin = `http://127.0.0.1:${server.address().port}`;
  browser = await chromium.launch({
    executablePath: findChromium(),
    headless: true,
    args: ['--use-angle=swiftshader', '--enable-unsafe-swiftshader',
           '--disable-background-networking', '--disable-component-update', '--disable-sync',
           '--no-first-run', '--disable-quic'],
  });
});

after(async () => {
  await browser?.close();
  await new Promise((resolve) => (server ? server.close(resolve) : resolve()));
});

// Opens the page with the probe in it; collects the page's uncaught errors and console errors.
async function open(wantedFrames = []) {
  const page = await browser.newPage({ viewport: { width: 800, height: 600 } });
  const errors = [];
  page.on('pageerror', (error) => errors.push(String(error.message ?? error)));
  page.on('console', (message) => { if (message.type() === 'error') errors.push(message.text()); });
  await page.addInitScript(installProbe, wantedFrames);
  await page.goto(`${origin}/index.html`);
  await page.waitForFunction(() => window.probe.frames > 0);
  return { page, errors };
}

async function captured(page, k, timeout = 30000) {
  await page.waitForFunction((k) => window.probe.captures[k] !== undefined, k, { timeout });
  return page.evaluate((k) => window.probe.captures[k], k);
}

// Judges frames with frame-check: the square at each frame's own angle, over its viewport. Each
// frame's pixels go to a file of their own; its number, viewport and size on the command line.
function judge(frames) {
  let ok = true, report = '';
  for (const [k, frame] of frames) {
    const file = path.join(scratch, `frame-${k}.rgba`);
    fs.writeFileSync(file, Buffer.from(frame.pixels, 'base64'));
    const result = spawnSync(frameCheck, [`--frame=${k}`, `--viewport=${frame.viewport.join(',')}`,
                                          `--size=${frame.width}x${frame.height}`, file],
                             { encoding: 'utf8' });
    ok &&= result.status === 0;
    report += (result.stdout ?? '') + (result.stderr ?? '');
  }
  return { ok, report };
}

test('the window is the 352 × 288 canvas and its title becomes the page title', async () => {
  const { page, errors } = await open();
  const seen = await page.evaluate(() => {
    const canvas = document.getElementById('canvas');
    return { title: document.title, width: canvas.width, height: canvas.height,
             shownWidth: canvas.clientWidth, shownHeight: canvas.clientHeight };
  });
  assert.deepEqual(seen, { title: 'GLUT example for QIRO', width: 352, height: 288,
                           shownWidth: 352, shownHeight: 288 });
  assert.deepEqual(errors, []);
  await page.close();
});

test('chosen frames show the square at 0.25 degrees a frame, anticlockwise', async () => {
  const wanted = [0, 1, 100, 360, 720, 1080, 1440];
  const { page, errors } = await open(wanted);
  const frames = [];
  for (const k of wanted) frames.push([k, await captured(page, k)]);
  for (const [k, frame] of frames)
    assert.deepEqual(frame.viewport, [0, 0, 352, 288], `viewport of frame ${k}`);
  const { ok, report } = judge(frames);
  assert.ok(ok, report);
  assert.deepEqual(errors, []);
  await page.close();
});

test('other keys change nothing: it keeps drawing, each frame at its own angle', async () => {
  const { page, errors } = await open();
  for (const key of ['q', 'Q', 'Space', 'Enter', 'a', 'Shift+Z', 'Tab', 'Backspace',
                     'ArrowLeft', 'ArrowUp', 'F1', 'F12', 'Home', 'Control+c']) {
    const before = await page.evaluate(() => window.probe.frames);
    await page.keyboard.press(key);
    const k = await page.evaluate(() => window.probe.requestNext());
    const frame = await captured(page, k, 10000);
    assert.ok(k >= before, `not drawing after ${key}`);
    const { ok, report } = judge([[k, frame]]);
    assert.ok(ok, `after ${key}: ${report}`);
  }
  await page.mouse.click(176, 144);
  assert.equal(await page.evaluate(() => window.exitStatus), undefined);
  assert.deepEqual(errors, []);
  await page.close();
});

test('Escape ends the program with status 0 and drawing stops for good', async () => {
  const { page, errors } = await open();
  await page.waitForFunction(() => window.probe.frames > 10);
  assert.deepEqual(errors, []);
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => window.exitStatus !== undefined, null, { timeout: 10000 });
  assert.equal(await page.evaluate(() => window.exitStatus), 0);
  const stoppedAt = await page.evaluate(() => window.probe.frames);
  await page.waitForTimeout(500); // a hundred idle passes at the toolkit's 4 ms
  assert.equal(await page.evaluate(() => window.probe.frames), stoppedAt, 'it drew after Escape');
  // The exit unwinds out of the toolkit's key listener as one uncaught ExitStatus; nothing else.
  assert.ok(errors.length <= 1 && errors.every((e) => /ExitStatus|exit\(0\)/.test(e)),
            `page errors: ${JSON.stringify(errors)}`);
  await page.close();
});
