// SPDX-License-Identifier: MIT
// page_startup.mjs: the page's start-up, from the navigation to its first
// frame (the program's first clear), in headless Chromium on SwiftShader,
// and its size on the wire, gzipped; one row per page folder given:
//
//   node bench/page_startup.mjs CHROMIUM RUNS FOLDER...
//
// Each FOLDER is a page's build folder (build-web/, or another tree's); the
// page is served on 127.0.0.1 and loaded RUNS times without the browser's
// cache, the folders taking turns so that a busy machine slows each alike.
// Needs puppeteer-core from tests/web (npm ci there).
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

import { serve } from '../web/serve.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(path.join(here, '../tests/web/package.json'));
const puppeteer = require('puppeteer-core');

const [chromium, runsArg, ...folders] = process.argv.slice(2);
const runs = Number(runsArg);
if (!chromium || !(runs > 0) || !folders.length) {
  console.error('usage: node bench/page_startup.mjs CHROMIUM RUNS FOLDER...');
  process.exit(2);
}

// The served form's files, gzipped at the highest level.
const wire = (folder) => ['Glowfield.html', 'Glowfield.js', 'Glowfield.wasm', 'Glowfield.data']
  .reduce((sum, f) => sum + zlib.gzipSync(fs.readFileSync(path.join(folder, f)), { level: 9 }).length, 0);

const args = ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--no-first-run', '--disable-extensions'];
if (process.getuid && process.getuid() === 0)
  args.push('--no-sandbox');
const browser = await puppeteer.launch({ executablePath: chromium, headless: true, args });
const servers = await Promise.all(folders.map((f) => serve(f)));
const times = folders.map(() => []);
for (let run = 0; run < runs; ++run) {
  for (let i = 0; i < folders.length; ++i) {
    const page = await browser.newPage();
    await page.setCacheEnabled(false);
    await page.evaluateOnNewDocument(() => {
      const clear = WebGL2RenderingContext.prototype.clear;
      WebGL2RenderingContext.prototype.clear = function (mask) {
        if (window.glowfieldFirstFrame === undefined)
          window.glowfieldFirstFrame = performance.now();
        return clear.call(this, mask);
      };
    });
    await page.goto(`http://127.0.0.1:${servers[i].address().port}/Glowfield.html`, { waitUntil: 'load' });
    await page.waitForFunction(() => window.glowfieldFirstFrame !== undefined, { timeout: 60000 });
    times[i].push(await page.evaluate(() => window.glowfieldFirstFrame));
    await page.close();
  }
}
await browser.close();
servers.forEach((s) => s.close());

const median = (v) => { const s = [...v].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };
for (let i = 0; i < folders.length; ++i)
  console.log(`${folders[i]}: first frame ${median(times[i]).toFixed(1)} ms (median of ${runs}; `
              + `${Math.min(...times[i]).toFixed(1)} to ${Math.max(...times[i]).toFixed(1)}), `
              + `${(wire(folders[i]) / 1000).toFixed(1)} kB gzipped`);
