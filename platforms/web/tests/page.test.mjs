// SPDX-License-Identifier: MIT
// What the page sets on Module (platforms/web's index.html's own script, then its page.js, which
// the runtime runs before itself) is among the properties the runtime was built to read from it
// (INCOMING_MODULE_JS_API, which the build writes to module-properties.txt beside the page): one
// it does not list would be ignored without a word. Both scripts run here in a context of their
// own, with stand-ins for the document and the console.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';
import { spawnSync } from 'node:child_process';

const here = path.dirname(new URL(import.meta.url).pathname);
const top = path.resolve(here, '../../..');
const webBuild = path.resolve(process.env.SPIN_WEB_BUILD ?? path.join(top, 'build/web'));
// The list is the build tree's (an unpacked release has the page but not the list).
const listed = (() => {
  for (const folder of [webBuild, path.join(top, 'build/web')]) {
    const file = path.join(folder, 'module-properties.txt');
    if (fs.existsSync(file)) return fs.readFileSync(file, 'utf8').split('\n').filter(Boolean);
  }
  throw new Error(`no module-properties.txt in ${webBuild} or build/web: build the page first`);
})();

// The properties of Module once the page's scripts have run: its own, then with ?check the
// scripts it writes into itself (the check's), then the runtime's pre-js. The runtime itself,
// inside the page as its last script, is not run.
function setOnModule(html, preJs, search = '') {
  const noop = () => {};
  const written = [];
  const context = vm.createContext({
    document: { getElementById: () => ({}), write: (text) => written.push(text) },
    window: { addEventListener: noop },
    location: { search },
    console: { error: noop, warn: noop, debug: noop, log: noop },
    HTMLCanvasElement: class { getContext() {} },
    // The check's oracle, standing in for the frames it asks for.
    createSpinOracle: () => ({ _spinFrameCount: () => 3, _spinFrame: (i) => [1, 360, 1440][i] }),
    setTimeout: noop,
  });
  // The page's own scripts: all but the last, the runtime's (its pre-js is run from its file).
  const scripts = [...html.matchAll(/<script>([\s\S]*?)<\/script>/g)].map(([, script]) => script);
  for (const script of scripts.slice(0, -1)) vm.runInContext(script, context);
  for (const [, file] of written.join('').matchAll(/<script src="([^"]+)">/g))
    if (file === 'check.js') vm.runInContext(fs.readFileSync(path.join(webBuild, file), 'utf8'), context);
  vm.runInContext(preJs, context);
  return Object.keys(context.Module);
}

const page = fs.readFileSync(path.join(webBuild, 'index.html'), 'utf8');
const preJs = fs.readFileSync(path.join(top, 'platforms/web/page.js'), 'utf8');

for (const [name, html, search, unlisted] of [
  ['the page as built', page, '', []],
  ['the page checking itself (?check)', page, '?check', []],
  // The check itself: a property the runtime was not built to read is found.
  ['the page with one more property', page.replace('var Module = {', 'var Module = { print: 0,'),
   '', ['print']],
]) {
  test(`${name}: what it sets on Module that the runtime does not read is ${JSON.stringify(unlisted)}`,
       () => {
    const set = setOnModule(html, preJs, search);
    assert.ok(set.includes('canvas'), `the page sets no canvas on Module: ${set}`);
    assert.deepEqual(set.filter((property) => !listed.includes(property)), unlisted,
                     `the page sets ${set.join(', ')}; the runtime reads ${listed.join(', ')}`);
  });
}

// The page's GL and GLUT calls come from its own small libraries: a call the program might start
// making that they do not provide fails the link, naming it, rather than failing in the page.
test('a GL and a GLUT call the page\'s libraries do not provide fail the link, each named', () => {
  const build = path.join(top, 'build/web');
  const linked = spawnSync('cmake', ['--build', build, '--target', 'unprovided-calls'],
                           { encoding: 'utf8', env: { ...process.env, NODE_PATH: '/usr/share/nodejs' } });
  const said = `${linked.stdout}${linked.stderr}`;
  assert.notEqual(linked.status, 0, `it linked:\n${said}`);
  for (const name of ['glLineWidth', 'glutPostRedisplay'])
    assert.match(said, new RegExp(`undefined symbol: ${name}\\b`), said);
});
