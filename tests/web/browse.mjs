// browse.mjs: opens Glowfield's page in the system's Chromium, headless on
// SwiftShader, presses its keys and writes down what a visitor would see,
// for the browser tests (e2e_web.cpp) to judge:
//
//   node browse.mjs SITE OUT [CHROMIUM]
//
// SITE is the page's build folder (build-web/), served on 127.0.0.1 only;
// OUT receives console.txt (one console message a line, "type: text"),
// problems.txt (page errors, failed requests, requests that left this
// machine), pacing.txt, narrow.txt, the canvas pictures as PNG and esc.txt.
// Exits 0 once all of it is written, 2 when the browser or the page cannot
// be had.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

import { serve } from '../../web/serve.mjs';

const [site, out, chromium = '/usr/bin/chromium'] = process.argv.slice(2);
if (!site || !out) {
  console.error('usage: node browse.mjs SITE OUT [CHROMIUM]');
  process.exit(2);
}
fs.mkdirSync(out, { recursive: true });

const lines = [], problems = [];
const write = (name, text) => fs.writeFileSync(path.join(out, name), text);
const flush = () => {
  write('console.txt', lines.map((l) => l + '\n').join(''));
  write('problems.txt', problems.map((l) => l + '\n').join(''));
};

function fail(why) {
  flush();
  console.error('browse: ' + why);
  process.exit(2);
}

const server = await serve(site).catch((e) => fail('cannot serve on 127.0.0.1: ' + e.message));
const origin = `http://127.0.0.1:${server.address().port}`;
const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'glowfield-chromium-'));

// Chromium's own sandbox refuses to start as root; anyone else keeps it.
const args = [
  '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
  '--no-first-run', '--disable-quic', '--disable-default-apps', '--disable-extensions',
  '--window-size=700,900',
];
if (process.getuid && process.getuid() === 0)
  args.push('--no-sandbox');

let browser;
try {
  browser = await puppeteer.launch({ executablePath: chromium, headless: true, args, userDataDir: profile,
                                     defaultViewport: { width: 700, height: 900 }, timeout: 60000 });
} catch (e) {
  fs.rmSync(profile, { recursive: true, force: true });
  server.close();
  fail(`cannot start ${chromium}: ${e.message}`);
}

async function finish(code) {
  flush();
  await browser.close().catch(() => {});
  server.close();
  fs.rmSync(profile, { recursive: true, force: true });
  process.exit(code);
}

try {
  const page = await browser.newPage();
  page.on('console', (m) => lines.push(`${m.type()}: ${m.text()}`));
  page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
  page.on('requestfailed', (r) => problems.push(`failed request: ${r.url()} (${r.failure()?.errorText})`));
  page.on('response', (r) => {
    if (r.status() >= 400)
      problems.push(`failed request: ${r.url()} (HTTP ${r.status()})`);
  });
  page.on('request', (r) => {
    const url = r.url();
    if (!url.startsWith(origin + '/') && !url.startsWith('data:'))
      problems.push(`request off this machine: ${url}`);
  });

  // Before the page's own script: count the frames the program draws (one
  // clear each) and the browser's animation frames, on their own.
  await page.evaluateOnNewDocument(() => {
    window.glowfieldFrames = 0;
    window.glowfieldTicks = 0;
    const clear = WebGL2RenderingContext.prototype.clear;
    WebGL2RenderingContext.prototype.clear = function (mask) {
      window.glowfieldFrames++;
      return clear.call(this, mask);
    };
    const tick = () => { window.glowfieldTicks++; requestAnimationFrame(tick); };
    requestAnimationFrame(tick);
  });

  await page.goto(origin + '/Glowfield.html', { waitUntil: 'load', timeout: 60000 });
  const canvas = await page.$('#canvas');

  // n more frames drawn by the program (or a minute gone).
  const frames = (n) => page.waitForFunction((until) => window.glowfieldFrames >= until, { timeout: 60000 },
                                             n + 0).catch(() => {});
  const framesFromNow = async (n) => frames((await page.evaluate(() => window.glowfieldFrames)) + n);
  const shot = (name) => canvas.screenshot({ path: path.join(out, name) });

  await frames(10);
  await shot('start.png');
  await page.screenshot({ path: path.join(out, 'page.png'), fullPage: true });

  // Frames against animation frames over the next 60 of the latter.
  const pacing = await page.evaluate(() => new Promise((resolve) => {
    const f0 = window.glowfieldFrames, t0 = window.glowfieldTicks, ms0 = performance.now();
    const wait = () => {
      if (window.glowfieldTicks - t0 >= 60)
        resolve({ frames: window.glowfieldFrames - f0, ticks: window.glowfieldTicks - t0,
                  ms: Math.round(performance.now() - ms0) });
      else
        requestAnimationFrame(wait);
    };
    requestAnimationFrame(wait);
  }));
  // The time taken is for a look only; nothing judges it.
  write('pacing.txt', `frames ${pacing.frames}\nticks ${pacing.ticks}\nms ${pacing.ms}\n`);

  // Keys reach the program once the canvas has focus.
  await canvas.click();
  const press = async (key) => { await page.keyboard.press(key); await framesFromNow(5); };
  // Every light's key, as the program's key table hands them to the page;
  // the rows themselves go to keys.txt (label, a tab, effect).
  const keyRows = await page.evaluate(() => Module.keyRows);
  write('keys.txt', keyRows.map((r) => `${r.label}\t${r.effect}\n`).join(''));
  for (const key of keyRows.filter((r) => r.light).map((r) => r.label)) {
    await press(key);
    await shot(`light-${key}-off.png`);
    await press(key);
  }
  await shot('lights-on-again.png');

  // V, B and N stop the three motions: two frames some way apart are the same.
  for (const key of ['v', 'b', 'n'])
    await press(key);
  await shot('stopped-1.png');
  await framesFromNow(10);
  await shot('stopped-2.png');
  for (const key of ['v', 'b', 'n'])
    await press(key);

  // The page gives the canvas another shape: the picture follows it.
  await page.evaluate(() => Module.setCanvasSize(480, 640));
  await framesFromNow(5);
  await shot('portrait.png');
  await page.evaluate(() => Module.setCanvasSize(640, 480));
  await framesFromNow(5);

  // A window narrower than the canvas shrinks the picture in proportion.
  await page.setViewport({ width: 400, height: 900 });
  const narrow = await page.evaluate(() => {
    const r = document.getElementById('canvas').getBoundingClientRect();
    return { width: r.width, height: r.height };
  });
  write('narrow.txt', `width ${narrow.width}\nheight ${narrow.height}\n`);
  await page.setViewport({ width: 700, height: 900 });

  // Esc ends the demo: no frame after it, and the page says so.
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => /ended/.test(document.getElementById('status').textContent),
                             { timeout: 10000 }).catch(() => {});
  const before = await page.evaluate(() => window.glowfieldFrames);
  await page.evaluate(() => new Promise((resolve) => {
    const t0 = window.glowfieldTicks;
    const wait = () => (window.glowfieldTicks - t0 >= 30 ? resolve() : requestAnimationFrame(wait));
    requestAnimationFrame(wait);
  }));
  const after = await page.evaluate(() => window.glowfieldFrames);
  const status = await page.evaluate(() => document.getElementById('status').textContent);
  write('esc.txt', `frames ${after - before}\nstatus ${status}\n`);

  // A shader with a mistake: the page once more, its phong.frag spoilt
  // before the program starts (a word after the line that holds "vec3 N =
  // unit(Normal);"). The console, in broken-console.txt, must say where.
  const broken = await browser.newPage();
  const brokenLines = [];
  broken.on('console', (m) => brokenLines.push(`${m.type()}: ${m.text()}`));
  await broken.evaluateOnNewDocument(() => {
    let module, wrapped = false;
    Object.defineProperty(window, 'Module', { configurable: true, get() { return module; }, set(m) {
      module = m;
      if (wrapped || !m)
        return;
      wrapped = true;
      const ready = m.onRuntimeInitialized;
      m.onRuntimeInitialized = function () {
        const lines = FS.readFile('/phong.frag', { encoding: 'utf8' }).split('\n');
        const at = lines.findIndex((l) => l.includes('vec3 N = unit(Normal);'));
        lines[at] += ' oops';
        FS.writeFile('/phong.frag', lines.join('\n'));
        window.glowfieldSpoiltLine = at + 1;
        if (ready)
          ready.apply(this, arguments);
      };
    } });
  });
  await broken.goto(origin + '/Glowfield.html', { waitUntil: 'load', timeout: 60000 });
  await broken.waitForFunction(() => window.glowfieldSpoiltLine, { timeout: 60000 }).catch(() => {});
  await new Promise((resolve) => setTimeout(resolve, 1000));
  const spoilt = await broken.evaluate(() => window.glowfieldSpoiltLine);
  write('broken-console.txt', `spoilt ${spoilt}\n` + brokenLines.map((l) => l + '\n').join(''));
  await broken.close();
} catch (e) {
  problems.push(`browse: ${e.message}`);
  await finish(2);
}
await finish(0);
