// SPDX-License-Identifier: MIT
// node bench/web/bench.mjs [--quick] SHIPPED_FOLDER REFERENCE_FOLDER
//
// The shipped page against the practical limit on the web: a hand-written page drawing the same
// frames with plain WebGL 1 (bench/web_reference.cpp writes it). Each page is served from
// 127.0.0.1 and loaded in a new headless Chromium per load, the two alternated round by round.
// Per page: the bytes it fetched (raw, and each file gzipped at level 9), the time from
// navigation to its first draw call and to its first frame on screen (when the browser runs the
// next animation frame after that draw, the drawn one handed to its compositor), and frames a second (colour clears over
// two seconds, from one second in). Each figure is also given as a ratio to the reference:
// the median of the round-by-round ratios, with their range.
import zlib from 'node:zlib';
import { chromium } from '../../harness/web/browsers.mjs';
import { serve } from '../../web/serve.mjs';

const args = process.argv.slice(2);
const quick = args.includes('--quick');
const [shippedFolder, referenceFolder] = args.filter((arg) => arg !== '--quick');
if (!shippedFolder || !referenceFolder) {
  console.error('usage: node bench/web/bench.mjs [--quick] SHIPPED_FOLDER REFERENCE_FOLDER');
  process.exit(2);
}
const rounds = quick ? 3 : 7;

// Runs in each page before its scripts: the time of the first draw call, of the animation frame
// after it, and a count of frames (one colour clear each).
function timingProbe() {
  const probe = { frames: 0, firstDraw: undefined, firstShown: undefined };
  window.benchTiming = probe;
  const getContext = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function (type, ...rest) {
    const gl = getContext.call(this, type, ...rest);
    if (!gl || gl.timed || !/webgl/.test(type)) return gl;
    gl.timed = true;
    const clear = gl.clear.bind(gl);
    gl.clear = (mask) => {
      if (mask & gl.COLOR_BUFFER_BIT) probe.frames++;
      return clear(mask);
    };
    for (const name of ['drawArrays', 'drawElements']) {
      const draw = gl[name].bind(gl);
      gl[name] = (...a) => {
        const result = draw(...a);
        if (probe.firstDraw === undefined) {
          probe.firstDraw = performance.now();
          requestAnimationFrame(() => { probe.firstShown = performance.now(); });
        }
        return result;
      };
    }
    return gl;
  };
}

async function load(url) {
  const browser = await chromium.launch();
  try {
    const page = await browser.newPage();
    const bodies = [];
    page.on('response', (response) => bodies.push(response.buffer().catch(() => Buffer.alloc(0))));
    await page.evaluateOnNewDocument(timingProbe);
    await page.goto(url, { waitUntil: 'load' });
    await page.waitForFunction(() => window.benchTiming.firstShown !== undefined, { timeout: 30000 });
    await page.waitForFunction(() => performance.now() > 1000);
    const start = await page.evaluate(() => [performance.now(), window.benchTiming.frames]);
    await new Promise((resolve) => setTimeout(resolve, 2000));
    const end = await page.evaluate(() => [performance.now(), window.benchTiming.frames]);
    const { firstDraw, firstShown } = await page.evaluate(() => window.benchTiming);
    const files = await Promise.all(bodies);
    return {
      bytes: files.reduce((sum, file) => sum + file.length, 0),
      gzipped: files.reduce((sum, file) => sum + zlib.gzipSync(file, { level: 9 }).length, 0),
      firstDraw,
      firstShown,
      framesPerSecond: ((end[1] - start[1]) * 1000) / (end[0] - start[0]),
    };
  } finally {
    await browser.close();
  }
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

const pages = [
  { name: 'spinning-square', folder: shippedFolder, runs: [] },
  { name: 'plain WebGL', folder: referenceFolder, runs: [] },
];
for (const page of pages) {
  page.server = await serve(page.folder);
  page.url = `http://127.0.0.1:${page.server.address().port}/index.html`;
}
const browser = await chromium.launch();
const version = await browser.version();
await browser.close();
console.error(`${rounds} rounds, a new ${version} (headless, SwiftShader) per load …`);
for (let round = 0; round < rounds; round++) {
  for (const page of round % 2 ? [...pages].reverse() : pages) page.runs.push(await load(page.url));
  console.error(`  round ${round + 1}: first draw ${pages.map((p) => p.runs[round].firstDraw.toFixed(0)).join(' / ')} ms`);
}
for (const page of pages) page.server.close();

const [shipped, reference] = pages;
const measures = [
  { label: 'bytes fetched', key: 'bytes', unit: '', digits: 0, target: '' },
  { label: 'bytes fetched, gzipped', key: 'gzipped', unit: '', digits: 0, target: '<= 25,000 bytes' },
  { label: 'first draw call', key: 'firstDraw', unit: ' ms', digits: 1, target: '<= 1.10' },
  { label: 'first frame on screen', key: 'firstShown', unit: ' ms', digits: 1, target: '' },
  { label: 'frames per second', key: 'framesPerSecond', unit: '', digits: 1, target: '>= 0.95' },
];
const cell = (value, digits, unit) =>
  value.toLocaleString('en-US', { minimumFractionDigits: digits, maximumFractionDigits: digits }) + unit;
const rows = [['measure', shipped.name, reference.name, 'ratio, median (min to max)', 'target']];
for (const { label, key, unit, digits, target } of measures) {
  const ratios = shipped.runs.map((run, i) => run[key] / reference.runs[i][key]);
  rows.push([
    label,
    cell(median(shipped.runs.map((run) => run[key])), digits, unit),
    cell(median(reference.runs.map((run) => run[key])), digits, unit),
    `${median(ratios).toFixed(3)} (${Math.min(...ratios).toFixed(3)} to ${Math.max(...ratios).toFixed(3)})`,
    target,
  ]);
}
const widths = rows[0].map((_, column) => Math.max(...rows.map((row) => row[column].length)));
const line = (row) => `| ${row.map((text, column) => text.padEnd(widths[column])).join(' | ')} |`;
console.log(line(rows[0]));
console.log(`|${widths.map((width) => '-'.repeat(width + 2)).join('|')}|`);
for (const row of rows.slice(1)) console.log(line(row));
console.log(`\n${version}, headless on SwiftShader: ${rounds} rounds alternated, a new browser per load`);
