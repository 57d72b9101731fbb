// SPDX-License-Identifier: MIT
// Debian's Chromium and Firefox, driven by puppeteer-core (CDP for Chromium, WebDriver BiDi for
// Firefox), and WebKitGTK's MiniBrowser, driven through WebKitWebDriver (webkit.mjs), for the
// browser tests and the web benchmark alike.
//
// Chromium runs headless on SwiftShader. Firefox has WebGL only with a display, so it is given
// a private Xvfb (startXvfb); headless, it has none. MiniBrowser runs on a private Xvfb too.
import fs from 'node:fs';
import path from 'node:path';
import { spawn } from 'node:child_process';
import puppeteer from 'puppeteer-core';
import { launchWebKit } from './webkit.mjs';

// A browser from PATH (or the variable that names it).
export function findBrowser(variable, names) {
  if (process.env[variable]) return process.env[variable];
  for (const dir of (process.env.PATH ?? '').split(path.delimiter)) {
    for (const name of names) {
      const candidate = path.join(dir, name);
      try {
        fs.accessSync(candidate, fs.constants.X_OK);
        return candidate;
      } catch {}
    }
  }
  throw new Error(`no ${names.join(' or ')} on PATH (set ${variable} to its full path)`);
}

// A private Xvfb on a display number of its own choosing; resolves to ":N" once it is up.
export function startXvfb() {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-nolisten', 'tcp', '-screen', '0', '1280x1024x24'],
                     { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  return new Promise((resolve, reject) => {
    let text = '';
    xvfb.stdio[3].on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) resolve({ display: `:${text.trim()}`, stop: () => xvfb.kill() });
    });
    xvfb.on('error', reject);
    xvfb.on('exit', (code) => reject(new Error(`Xvfb ended (${code}) before it reported a display`)));
  });
}

// Chromium's sandbox needs a user other than root; as root it cannot start with it.
const asRoot = process.getuid?.() === 0;
const quietChromium = ['--disable-background-networking', '--disable-component-update',
                       '--disable-sync', '--no-first-run', '--disable-quic'];

export const chromium = {
  name: 'Chromium',
  launch: () => puppeteer.launch({
    browser: 'chrome',
    executablePath: findBrowser('CHROMIUM', ['chromium', 'chromium-browser']),
    headless: true,
    args: ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', ...quietChromium,
           ...(asRoot ? ['--no-sandbox'] : [])],
  }),
};

export const firefox = {
  name: 'Firefox',
  // Headless when no display is given.
  launch: (display) => puppeteer.launch({
    browser: 'firefox',
    executablePath: findBrowser('FIREFOX', ['firefox-esr', 'firefox']),
    headless: display === undefined,
    env: { ...process.env, ...(display ? { DISPLAY: display } : {}) },
  }),
  needsDisplay: true,
};

export const webkit = {
  name: 'WebKit',
  launch: (display) => launchWebKit(findBrowser('WEBKIT_WEBDRIVER', ['WebKitWebDriver']), display),
  needsDisplay: true,
};
