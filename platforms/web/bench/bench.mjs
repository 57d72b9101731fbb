// SPDX-License-Identifier: MIT
// node platforms/web/bench/bench.mjs [--quick] [--rounds=N] [--engine=NAME] SHIPPED_FOLDER REFERENCE_FOLDER
//
// The shipped page against the practical limit on the web: a hand-written page drawing the same
// frames with plain WebGL 1 (web_reference.cpp here writes it), in each engine of the browser
// tests: Chromium (headless, SwiftShader), Firefox and WebKit (MiniBrowser), the last two on a
// private Xvfb with Mesa. Each page is served from 127.0.0.1 and loaded in a new browser per
// load, the two pages alternated round by round. Per page and engine:
//   - the bytes it fetched (raw, and each file gzipped at level 9), from Chromium's responses;
//   - the time from navigation to its first draw call, and to its first frame on screen (the
//     next animation frame after that draw, when the drawn one goes to the compositor);
//   - its own time before the first draw: that time less what the browser spent inside
//     getContext creating the WebGL context, which dwarfs the rest and varies from load to load;
//   - frames a second: colour clears over two seconds, from one second in.
// Each figure is also given as a ratio to the reference: the median of the round-by-round
// ratios, with their range.
import zlib from 'node:zlib';
import { chromium, firefox, startXvfb, webkit } from '../harness/browsers.mjs';
import { serve } from '../serve.mjs';

const args = process.argv.slice(2);
const quick = args.includes('--quick');
const roundsFlag = args.find((arg) => arg.startsWith('--rounds='));
const engineFlag = args.find((arg) => arg.startsWith('--engine='))?.split('=')[1];
const [shippedFolder, referenceFolder] = args.filter((arg) => !arg.startsWith('--'));
if (!shippedFolder || !referenceFolder) {
  console.error('usage: node platforms/web/bench/bench.mjs [--quick] [--rounds=N] [--engine=NAME] SHIPPED_FOLDER REFERENCE_FOLDER');
  process.exit(2);
}
const rounds = roundsFlag ? Number(roundsFlag.split('=')[1]) : quick ? 3 : 15;

// Runs in each page before its scripts: the time of the first draw call, of the animation frame
// after it, the time spent creating contexts, and a count of frames (one colour clear each).
function timingProbe() {
  const probe = { frames: 0, firstDraw: undefined, firstShown: undefined, inGetContext: 0 };
  window.benchTiming = probe;
  const getContext = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function (type, ...rest) {
    const start = performance.now();
    const gl = getContext.call(this, type, ...rest);
    probe.inGetContext += performance.now() - start;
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
          probe.ownTime = probe.firstDraw - probe.inGetContext;
          requestAnimationFrame(() => { probe.firstShown = performance.now(); });
        }
        return result;
      };
    }
    return gl;
  };
}

// The bytes of a folder's page as each file fetched, raw and gzipped, from Chromium's responses:
// those from the server (a data: URL the page reads, such as a wasm inside its script, is bytes
// already fetched).
async function fetched(url) {
  const browser = await chromium.launch();
  try {
    const page = await browser.newPage();
    const bodies = [];
    page.on('response', (response) => {
      if (!response.url().startsWith('data:'))
        bodies.push(response.buffer().catch(() => Buffer.alloc(0)));
    });
    await page.goto(url, { waitUntil: 'load' });
    await page.waitForFunction(() => document.readyState === 'complete');
    await new Promise((resolve) => setTimeout(resolve, 500));
    const files = await Promise.all(bodies);
    return {
      bytes: files.reduce((sum, file) => sum + file.length, 0),
      gzipped: files.reduce((sum, file) => sum + zlib.gzipSync(file, { level: 9 }).length, 0),
    };
  } finally {
    await browser.close();
  }
}

async function load(engine, display, url) {
  const browser = await engine.launch(display);
  try {
    const page = await browser.newPage();
    await page.evaluateOnNewDocument(timingProbe);
    await page.goto(url, { waitUntil: 'load' });
    await page.waitForFunction(() => window.benchTiming.firstShown !== undefined, { timeout: 30000 });
    await page.waitForFunction(() => performance.now() > 1000);
    const start = await page.evaluate(() => [performance.now(), window.benchTiming.frames]);
    await new Promise((resolve) => setTimeout(resolve, 2000));
    const end = await page.evaluate(() => [performance.now(), window.benchTiming.frames]);
    const { firstDraw, firstShown, ownTime } = await page.evaluate(() => window.benchTiming);
    return {
      firstDraw, firstShown, ownTime,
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
const cell = (value, digits, unit = '') =>
  value.toLocaleString('en-US', { minimumFractionDigits: digits, maximumFractionDigits: digits }) + unit;

// A markdown table, its columns padded.
function table(rows) {
  const widths = rows[0].map((_, column) => Math.max(...rows.map((row) => row[column].length)));
  const line = (row) => `| ${row.map((text, column) => text.padEnd(widths[column])).join(' | ')} |`;
  return [line(rows[0]), `|${widths.map((width) => '-'.repeat(width + 2)).join('|')}|`,
          ...rows.slice(1).map(line)].join('\n');
}

const pages = [
  { name: 'spinning-square', folder: shippedFolder },
  { name: 'plain WebGL', folder: referenceFolder },
];
for (const page of pages) {
  page.server = await serve(page.folder);
  page.url = `http://127.0.0.1:${page.server.address().port}/index.html`;
}
const xvfb = await startXvfb();
try {
  const [shipped, reference] = await Promise.all(pages.map((page) => fetched(page.url)));
  console.log(table([
    ['page', 'bytes fetched', 'gzipped, each file at level 9'],
    ...pages.map((page, i) => [page.name, cell([shipped, reference][i].bytes, 0),
                               cell([shipped, reference][i].gzipped, 0)]),
  ]));
  console.log(`\nratio: ${(shipped.bytes / reference.bytes).toFixed(3)} raw, ` +
              `${(shipped.gzipped / reference.gzipped).toFixed(3)} gzipped; target <= 5,000 bytes gzipped\n`);

  const measures = [
    { label: 'first draw call', key: 'firstDraw', digits: 1, unit: ' ms', target: { Chromium: '<= 1.05' } },
    { label: 'first frame on screen', key: 'firstShown', digits: 1, unit: ' ms', target: {} },
    { label: 'own time before the first draw', key: 'ownTime', digits: 1, unit: ' ms', target: { Chromium: '<= 1.3', Firefox: '<= 1.6', WebKit: '<= 1.3' } },
    { label: 'frames per second', key: 'framesPerSecond', digits: 1, unit: '', target: { Chromium: '>= 0.98', Firefox: '>= 0.98', WebKit: '>= 0.98' } },
  ];
  for (const engine of [chromium, firefox, webkit].filter((e) => !engineFlag || e.name === engineFlag)) {
    const probe = await engine.launch(xvfb.display);
    const version = await probe.version();
    await probe.close();
    console.error(`${engine.name} (${version}): ${rounds} rounds, a new browser per load …`);
    const runs = pages.map(() => []);
    for (let round = 0; round < rounds; round++) {
      const order = round % 2 ? [1, 0] : [0, 1];
      for (const i of order) runs[i].push(await load(engine, xvfb.display, pages[i].url));
      console.error(`  round ${round + 1}: first draw ${runs.map((r) => r[round].firstDraw.toFixed(0)).join(' / ')} ms, ` +
                    `own ${runs.map((r) => r[round].ownTime.toFixed(0)).join(' / ')} ms`);
    }
    const rows = [['measure', pages[0].name, pages[1].name, 'ratio, median (min to max)', 'target']];
    for (const { label, key, digits, unit, target } of measures) {
      const ratios = runs[0].map((run, i) => run[key] / runs[1][i][key]);
      rows.push([label, cell(median(runs[0].map((run) => run[key])), digits, unit),
                 cell(median(runs[1].map((run) => run[key])), digits, unit),
                 `${median(ratios).toFixed(3)} (${Math.min(...ratios).toFixed(3)} to ${Math.max(...ratios).toFixed(3)})`,
                 target[engine.name] ?? '']);
    }
    console.log(`${version}, ${rounds} rounds alternated, a new browser per load:\n`);
    console.log(table(rows));
    console.log();
  }
} finally {
  xvfb.stop();
  for (const page of pages) page.server.close();
}
