// SPDX-License-Identifier: MIT
// Which Closure Compiler the web build takes (scripts/lib.sh, need_closure_compiler): the one
// pinned for the Emscripten release installed, and for a release with none pinned, one line
// that says so and a failure, before anything is built or installed. A stand-in emcc on PATH
// plays each release.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { spawnSync } from 'node:child_process';

const here = path.dirname(new URL(import.meta.url).pathname);
const top = path.resolve(here, '../..');
const pinned = fs.readdirSync(path.join(top, 'web/closure')).sort();

// Runs need_closure_compiler with an emcc that prints VERSION_LINE for --version, and npm
// replaced by one that records being called.
function needClosure(versionLine) {
  const bin = fs.mkdtempSync(path.join(os.tmpdir(), 'spinning-square-closure-'));
  try {
    fs.writeFileSync(path.join(bin, 'emcc'), `#!/bin/sh\nprintf '%s\\n' '${versionLine}'\n`,
                     { mode: 0o755 });
    fs.writeFileSync(path.join(bin, 'npm'), `#!/bin/sh\necho "npm $*" >>"${bin}/npm-calls"\n`,
                     { mode: 0o755 });
    const result = spawnSync('bash', ['-c', '. scripts/lib.sh && LOG_DIR=$1 need_closure_compiler',
                                      'bash', bin], {
      cwd: top,
      encoding: 'utf8',
      env: { ...process.env, PATH: `${bin}:${process.env.PATH}` },
    });
    const npmCalls = fs.existsSync(path.join(bin, 'npm-calls'));
    return { status: result.status, stdout: result.stdout, stderr: result.stderr, npmCalls };
  } finally {
    fs.rmSync(bin, { recursive: true, force: true });
  }
}

const emcc = (version) =>
  `emcc (Emscripten gcc/clang-like replacement + linker emulating GNU ld) ${version} ()`;

for (const [name, versionLine, shown] of [
  ['a release with none pinned', emcc('9.9.9'), 'Emscripten 9.9.9'],
  ['a compiler whose version cannot be read', 'emcc: something else entirely',
   'Emscripten of unknown version'],
]) {
  test(`${name}: one line that says so, a failure, and nothing installed`, () => {
    const seen = needClosure(versionLine);
    assert.notEqual(seen.status, 0, 'it succeeded');
    const lines = seen.stderr.trimEnd().split('\n');
    assert.equal(lines.length, 1, `expected one line, saw: ${JSON.stringify(seen.stderr)}`);
    assert.ok(lines[0].includes(`no Closure Compiler is pinned for ${shown}`), lines[0]);
    for (const version of pinned) assert.ok(lines[0].includes(version), `${lines[0]} names not ${version}`);
    assert.equal(seen.npmCalls, false, 'npm was run');
  });
}

test('each pinned release is taken from its own folder, installed by npm ci unless it is already', () => {
  for (const version of pinned) {
    const folder = path.join(top, 'web/closure', version);
    const lock = path.join(folder, 'package-lock.json');
    const installedLock = path.join(folder, 'node_modules/.package-lock.json');
    const upToDate = fs.existsSync(installedLock) &&
                     fs.statSync(installedLock).mtimeMs > fs.statSync(lock).mtimeMs;
    const seen = needClosure(emcc(version));
    assert.equal(seen.status, 0, `${version}: ${seen.stderr}`);
    assert.equal(seen.npmCalls, !upToDate,
                 `${version}: npm ${seen.npmCalls ? 'was' : 'was not'} run, with the installed copy ${upToDate ? 'up to date' : 'missing or older than the lock file'}`);
  }
});
