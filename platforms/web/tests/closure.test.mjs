// SPDX-License-Identifier: MIT
// Which Closure Compiler the web build takes (platforms/web/steps.sh, need_closure_compiler and
// build_web): the one pinned for the Emscripten release installed; for a release with none
// pinned, the pin of the newest release older than it (the oldest pin for one older than all),
// said in one notice; for a compiler whose version cannot be read, none. A Closure that cannot
// compile the page leaves a page built without it, never a stopped build. A stand-in emcc on
// PATH plays each release for the choice; the last test builds the real page.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { spawnSync } from 'node:child_process';

const here = path.dirname(new URL(import.meta.url).pathname);
const top = path.resolve(here, '../../..');
const pins = fs.readdirSync(path.join(top, 'platforms/web/closure'))
  .sort((a, b) => a.localeCompare(b, undefined, { numeric: true }));

// Runs a shell snippet after sourcing scripts/lib.sh, with emcc printing VERSION_LINE for
// --version (the real one when it is null) and npm replaced by one that records being called.
function withLib(snippet, versionLine, env = {}) {
  const bin = fs.mkdtempSync(path.join(os.tmpdir(), 'spinning-square-closure-'));
  try {
    if (versionLine !== null) {
      fs.writeFileSync(path.join(bin, 'emcc'), `#!/bin/sh\nprintf '%s\\n' '${versionLine}'\n`,
                       { mode: 0o755 });
    }
    fs.writeFileSync(path.join(bin, 'npm'), `#!/bin/sh\necho "npm $*" >>"${bin}/npm-calls"\n`,
                     { mode: 0o755 });
    const result = spawnSync('bash', ['-c', `set -euo pipefail; . scripts/lib.sh; ${snippet}`], {
      cwd: top,
      encoding: 'utf8',
      env: { ...process.env, PATH: `${bin}:${process.env.PATH}`, LOG_DIR: bin, ...env },
    });
    const npmCalls = fs.existsSync(path.join(bin, 'npm-calls'));
    return { status: result.status, stdout: result.stdout, stderr: result.stderr, npmCalls };
  } finally {
    fs.rmSync(bin, { recursive: true, force: true });
  }
}

const choose = 'need_closure_compiler; echo "pin=$closure_pin"; echo "notice=$closure_notice"';
const emcc = (version) =>
  `emcc (Emscripten gcc/clang-like replacement + linker emulating GNU ld) ${version} ()`;
const said = (seen, name) => (seen.stdout.match(new RegExp(`^${name}=(.*)$`, 'm')) ?? [])[1];

// A folder of pins of its own for a test: for each of these releases a lock file, and its
// installed copy's lock file as old as given (seconds from now; null: not installed).
function scratchPins(work, installedAge) {
  for (const [version, age] of Object.entries(installedAge)) {
    const folder = path.join(work, version);
    fs.mkdirSync(path.join(folder, 'node_modules'), { recursive: true });
    fs.writeFileSync(path.join(folder, 'package-lock.json'), '{}\n');
    if (age === null) continue;
    const installed = path.join(folder, 'node_modules/.package-lock.json');
    fs.writeFileSync(installed, '{}\n');
    const when = new Date(Date.now() + age * 1000);
    fs.utimesSync(installed, when, when);
  }
  return work;
}

function withScratch(body) {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'spinning-square-pins-'));
  try {
    return body(work);
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
}

test('each pinned release is taken from its own folder, with no notice', () => {
  for (const version of pins) {
    const seen = withLib(choose, emcc(version));
    assert.equal(seen.status, 0, `${version}: ${seen.stderr}`);
    assert.equal(said(seen, 'pin'), version);
    assert.equal(said(seen, 'notice'), '', `${version} is pinned, yet: ${said(seen, 'notice')}`);
  }
});

// The lock file is dated now; its installed copy's as given.
for (const [name, installedAge, runsNpm] of [
  ['not installed', null, true],
  ['installed before the lock file last changed', -3600, true],
  ['installed since', 3600, false],
]) {
  test(`a pin ${name}: npm ci ${runsNpm ? 'installs it' : 'is not run'}`, () => withScratch((work) => {
    const seen = withLib(choose, emcc('2.0.0'),
                         { CLOSURE_PINS: scratchPins(work, { '2.0.0': installedAge }) });
    assert.equal(seen.status, 0, seen.stderr);
    assert.equal(said(seen, 'pin'), '2.0.0');
    assert.equal(seen.npmCalls, runsNpm, `npm ${seen.npmCalls ? 'was' : 'was not'} run`);
  }));
}

for (const [name, version, pin] of [
  ['a release newer than every pin', '99.0.1', pins.at(-1)],
  ['a release between two pins', `${pins[0]}.1`, pins[0]],
  ['a release older than every pin', '1.0.0', pins[0]],
]) {
  test(`${name} (${version}) takes ${pin}'s pin, and says so`, () => {
    const seen = withLib(choose, emcc(version));
    assert.equal(seen.status, 0, seen.stderr);
    assert.equal(said(seen, 'pin'), pin);
    const notice = said(seen, 'notice');
    assert.ok(notice.includes(`no Closure Compiler is pinned for Emscripten ${version}`), notice);
    for (const each of pins) assert.ok(notice.includes(each), `${notice} names not ${each}`);
  });
}

test('a compiler whose version cannot be read gets no Closure, and nothing is installed', () => {
  const seen = withLib(choose, 'emcc: something else entirely');
  assert.equal(seen.status, 0, seen.stderr);
  assert.equal(said(seen, 'pin'), '');
  assert.ok(said(seen, 'notice').includes("Emscripten's version cannot be read"), seen.stdout);
  assert.equal(seen.npmCalls, false, 'npm was run');
});

test('a pinned Closure that cannot compile the page leaves the page built without it', () => {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'spinning-square-closure-build-'));
  try {
    // The only pin, for an old release, is a Closure Compiler that fails every time.
    const folder = path.join(work, 'pins/1.0.0');
    fs.mkdirSync(path.join(folder, 'node_modules/.bin'), { recursive: true });
    fs.writeFileSync(path.join(folder, 'package-lock.json'), '{}\n');
    fs.writeFileSync(path.join(folder, 'node_modules/.bin/google-closure-compiler'),
                     '#!/bin/sh\necho "this Closure compiles nothing" >&2\nexit 1\n', { mode: 0o755 });
    const installed = path.join(folder, 'node_modules/.package-lock.json');
    fs.writeFileSync(installed, '{}\n');
    const later = new Date(Date.now() + 60_000);
    fs.utimesSync(installed, later, later);
    const page = path.join(work, 'web');
    const seen = withLib('build_web', null, { CLOSURE_PINS: path.join(work, 'pins'), WEB_BUILD: page });
    assert.equal(seen.status, 0, `${seen.stdout}\n${seen.stderr}`);
    const files = fs.readFileSync(path.join(page, 'page-files.txt'), 'utf8').split('\n')
      .filter(Boolean);
    assert.ok(files.length > 0, 'the build lists no files of the page');
    for (const file of files) assert.ok(fs.existsSync(path.join(page, file)), `no ${file}`);
    const bytes = files.reduce((sum, file) => sum + fs.statSync(path.join(page, file)).size, 0);
    const notices = seen.stdout.split('\n').filter((line) => line.startsWith('notice: '));
    assert.equal(notices.length, 1, seen.stdout);
    assert.ok(notices[0].includes('without Closure Compiler, as the one pinned for 1.0.0 did not compile it'),
              notices[0]);
    assert.ok(notices[0].endsWith(`, ${bytes} bytes`), `${notices[0]}: the page is ${bytes} bytes`);
    assert.equal(seen.npmCalls, false, 'npm was run');
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
});
