// SPDX-License-Identifier: MIT
// browse.mjs: opens Glowfield's page in one browser engine, in both its
// forms (served on 127.0.0.1, and the single file from file://), presses
// its keys and taps its buttons, takes its context away and gives it back,
// and writes down what a visitor would see, for the browser tests
// (e2e_web.cpp) to judge:
//
//   node browse.mjs ENGINE BROWSER OUT FORM=WHERE...
//
// ENGINE is chromium or firefox (driven by puppeteer-core: DevTools, WebDriver
// BiDi) or webkit (WebKitGTK's MiniBrowser through WebKitWebDriver's plain
// WebDriver HTTP commands); BROWSER is its program (for webkit,
// WebKitWebDriver:MiniBrowser). Firefox and WebKit draw on $DISPLAY. Each
// FORM is served=FOLDER (the page's build folder) or file=FILE (the single
// file); OUT/FORM/ receives console.txt (one console message a line, "type:
// text"; none where the engine's driver shows no console), problems.txt,
// the counts as "name value" lines, the canvas pictures as PNG. Exits 0 once
// all of it is written, 2 when the browser or a page cannot be had.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import puppeteer from 'puppeteer-core';

import { serve } from '../../web/serve.mjs';

const [engine, browserPath, out, ...forms] = process.argv.slice(2);
if (!['chromium', 'firefox', 'webkit'].includes(engine) || !browserPath || !out || !forms.length) {
  console.error('usage: node browse.mjs chromium|firefox|webkit BROWSER OUT FORM=WHERE...');
  process.exit(2);
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const cleanups = [];
async function cleanUp() {
  for (const step of cleanups.reverse())
    await step().catch(() => {});
}
async function fail(why) {
  console.error('browse: ' + why);
  await cleanUp();
  process.exit(2);
}

// ---------------------------------------------------------------- engines
//
// What the scenarios ask of a browser: go to a page, run a function in it,
// photograph the canvas or the page, size the viewport, press a key, tap or
// click an element. Functions run in the page are async and return JSON.

// Chromium (headless, WebGL 2 on SwiftShader) and Firefox (on $DISPLAY:
// headless Firefox has no WebGL 2) through puppeteer-core.
async function puppeteerEngine(profile) {
  let options;
  if (engine === 'chromium') {
    const args = ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--disable-background-networking',
                  '--disable-component-update', '--disable-sync', '--no-first-run', '--disable-quic',
                  '--disable-default-apps', '--disable-extensions', '--window-size=1280,720'];
    // Chromium's own sandbox refuses to start as root; anyone else keeps it.
    if (process.getuid && process.getuid() === 0)
      args.push('--no-sandbox');
    options = { executablePath: browserPath, headless: true, args, userDataDir: profile };
  } else {
    options = { browser: 'firefox', executablePath: browserPath, headless: false, userDataDir: profile,
                extraPrefsFirefox: { 'browser.shell.checkDefaultBrowser': false, 'app.update.enabled': false } };
  }
  const browser = await puppeteer.launch({ ...options, defaultViewport: null, timeout: 90000,
                                           protocolTimeout: 120000 });
  cleanups.push(() => browser.close());
  const page = (await browser.pages())[0] || await browser.newPage();
  const log = { lines: [], problems: [] };
  let origin = null;
  page.on('console', (m) => log.lines.push(`${m.type()}: ${m.text()}`));
  page.on('pageerror', (e) => log.problems.push(`page error: ${e.message}`));
  page.on('requestfailed', (r) => log.problems.push(`failed request: ${r.url()} (${r.failure()?.errorText})`));
  page.on('response', (r) => {
    if (r.status() >= 400)
      log.problems.push(`failed request: ${r.url()} (HTTP ${r.status()})`);
  });
  page.on('request', (r) => {
    const url = r.url();
    if (!url.startsWith(origin) && !/^(data|about|blob):/.test(url))
      log.problems.push(`request off this machine: ${url}`);
  });
  return {
    log, console: true,
    async goto(url) {
      origin = /^(file|about):/.test(url) ? url : new URL(url).origin + '/';
      await page.goto(url, { waitUntil: 'load', timeout: 90000 });
    },
    evaluate: (fn, ...args) => page.evaluate(fn, ...args),
    async waitForReload(action) {
      await Promise.all([page.waitForNavigation({ waitUntil: 'load', timeout: 90000 }), action()]);
    },
    async shot(file) { await (await page.$('#canvas')).screenshot({ path: file }); },
    async pageShot(file) { await page.screenshot({ path: file }); },
    async viewport(width, height, touch) {
      await page.setViewport({ width, height, hasTouch: touch, isMobile: touch });
    },
    press: (key) => page.keyboard.press(key),
    async tap(selector) { await (await page.$(selector)).tap(); },
    async click(selector) { await (await page.$(selector)).click(); },
    // Ctrl+Enter typed into the element.
    async ctrlEnter(selector) {
      await page.focus(selector);
      await page.keyboard.down('Control');
      await page.keyboard.press('Enter');
      await page.keyboard.up('Control');
    },
    // The left button at viewport pixels: down at `from`, moved in steps
    // to `to` (the same place for a click), up there.
    async drag(from, to) {
      await page.mouse.move(from[0], from[1]);
      await page.mouse.down();
      await sleep(100);
      await page.mouse.move(to[0], to[1], { steps: 10 });
      await sleep(100);
      await page.mouse.up();
    },
    // The wheel at viewport pixels, deltaY pixels (negative: up).
    async wheel(at, deltaY) {
      await page.mouse.move(at[0], at[1]);
      await page.mouse.wheel({ deltaY });
    },
    // Chromium only: a page of its own whose phong.frag is spoilt before
    // the program reads it; gives the spoilt line and the console.
    spoiltShaderConsole: engine !== 'chromium' ? null : async (url) => {
      const broken = await browser.newPage();
      const lines = [];
      broken.on('console', (m) => lines.push(`${m.type()}: ${m.text()}`));
      await broken.evaluateOnNewDocument(() => {
        let module, wrapped = false;
        Object.defineProperty(window, 'Module', { configurable: true, get() { return module; }, set(m) {
          module = m;
          if (wrapped || !m)
            return;
          wrapped = true;
          const ready = m.onRuntimeInitialized;
          m.onRuntimeInitialized = function () {
            const text = FS.readFile('/phong.frag', { encoding: 'utf8' }).split('\n');
            const at = text.findIndex((l) => l.includes('vec3 N = unit(Normal);'));
            text[at] += ' oops';
            FS.writeFile('/phong.frag', text.join('\n'));
            window.glowfieldSpoiltLine = at + 1;
            if (ready)
              ready.apply(this, arguments);
          };
        } });
      });
      await broken.goto(url, { waitUntil: 'load', timeout: 90000 });
      await broken.waitForFunction(() => window.glowfieldSpoiltLine, { timeout: 60000 }).catch(() => {});
      await new Promise((resolve) => setTimeout(resolve, 1000));
      const spoilt = await broken.evaluate(() => window.glowfieldSpoiltLine);
      await broken.close();
      return `spoilt ${spoilt}\n` + lines.map((l) => l + '\n').join('');
    },
  };
}

// WebKitGTK: WebKitWebDriver starts MiniBrowser in automation mode, spoken to
// in WebDriver's own HTTP commands. Its driver shows no console.
async function webkitEngine() {
  const [driverPath, miniBrowser] = browserPath.split(':');
  const port = await new Promise((resolve, reject) => {
    const probe = net.createServer().listen(0, '127.0.0.1', () => {
      const { port: free } = probe.address();
      probe.close(() => resolve(free));
    }).on('error', reject);
  });
  const driverLog = [];
  const driver = spawn(driverPath, [`--port=${port}`, '--host=127.0.0.1'], { stdio: ['ignore', 'pipe', 'pipe'] });
  driver.stdout.on('data', (d) => driverLog.push(String(d)));
  driver.stderr.on('data', (d) => driverLog.push(String(d)));
  cleanups.push(async () => driver.kill());
  const base = `http://127.0.0.1:${port}`;
  async function call(method, where, body) {
    const r = await fetch(base + where, { method, headers: { 'Content-Type': 'application/json' },
                                          body: body === undefined ? undefined : JSON.stringify(body) });
    const reply = await r.json();
    if (!r.ok)
      throw new Error(`WebDriver ${method} ${where}: ${reply.value?.message || r.status}`);
    return reply.value;
  }
  for (let i = 0; ; ++i) {
    try {
      await call('GET', '/status');
      break;
    } catch (e) {
      if (i > 100)
        throw new Error(`${driverPath} does not answer: ${e.message} ${driverLog.join('')}`);
      await sleep(100);
    }
  }
  const session = await call('POST', '/session', { capabilities: { alwaysMatch: {
    'webkitgtk:browserOptions': { binary: miniBrowser, args: ['--automation'] } } } });
  const at = (where) => `/session/${session.sessionId}${where}`;
  cleanups.push(() => call('DELETE', at('')));
  const element = async (selector) =>
    Object.values(await call('POST', at('/element'), { using: 'css selector', value: selector }))[0];
  const origin = (id) => ({ 'element-6066-11e4-a52e-4f735466cecf': id });
  const keys = { Escape: '\uE00C', F1: '\uE031', ArrowLeft: '\uE012' };
  const pointer = async (type, selector) => {
    const id = await element(selector);
    await call('POST', at('/actions'), { actions: [{ type: 'pointer', id: type, parameters: { pointerType: type },
      actions: [{ type: 'pointerMove', x: 0, y: 0, origin: origin(id) }, { type: 'pointerDown', button: 0 },
                { type: 'pointerUp', button: 0 }] }] });
    await call('DELETE', at('/actions'));
  };
  const self = {
    log: { lines: [], problems: [] }, console: false,
    async goto(url) { await call('POST', at('/url'), { url }); },
    evaluate: (fn, ...args) => call('POST', at('/execute/async'), {
      script: `const done = arguments[arguments.length - 1];
               Promise.resolve((${fn}).apply(null, Array.prototype.slice.call(arguments, 0, -1)))
                 .then((v) => done({ value: v === undefined ? null : v }), (e) => done({ error: String(e) }));`,
      args }).then((r) => {
      if (r.error)
        throw new Error(r.error);
      return r.value;
    }),
    // The page reloads itself: wait for the new document, which has none of
    // the old one's marks.
    async waitForReload(action) {
      await self.evaluate(() => { window.glowfieldOld = true; });
      await action();
      for (let i = 0; i < 600; ++i) {
        await sleep(100);
        const fresh = await self.evaluate(() => !window.glowfieldOld && document.readyState === 'complete')
          .catch(() => false);
        if (fresh)
          return;
      }
      throw new Error('the page did not reload');
    },
    // Photographed in the viewport, cut out where the canvas is.
    async shot(file) {
      const r = await self.evaluate(() => {
        const b = document.getElementById('canvas').getBoundingClientRect();
        return [b.left, b.top, b.width, b.height].map(Math.round);
      });
      const whole = file + '.viewport.png';
      await self.pageShot(whole);
      await new Promise((resolve, reject) => {
        spawn('/usr/bin/convert', [whole, '-crop', `${r[2]}x${r[3]}+${r[0]}+${r[1]}`, '+repage', file],
              { stdio: 'inherit' }).on('exit', (code) => (code === 0 ? resolve() : reject(new Error('convert'))));
      });
      fs.rmSync(whole);
    },
    async pageShot(file) { fs.writeFileSync(file, Buffer.from(await call('GET', at('/screenshot')), 'base64')); },
    // The window holds a toolbar too: sized until the page gets what it asks,
    // or as close as the window goes (MiniBrowser's keeps a least width).
    async viewport(width, height) {
      let w = width, h = height;
      for (let i = 0; i < 3; ++i) {
        await call('POST', at('/window/rect'), { width: w, height: h });
        await sleep(300);
        const [iw, ih] = await self.evaluate(() => [innerWidth, innerHeight]);
        if (iw === width && ih === height)
          break;
        w += width - iw;
        h += height - ih;
      }
    },
    async press(key) {
      const value = keys[key] || key;
      await call('POST', at('/actions'), { actions: [{ type: 'key', id: 'keyboard',
        actions: [{ type: 'keyDown', value }, { type: 'keyUp', value }] }] });
    },
    tap: (selector) => pointer('touch', selector),
    click: (selector) => pointer('mouse', selector),
    async ctrlEnter(selector) {
      await call('POST', at(`/element/${await element(selector)}/click`), {});
      await call('POST', at('/actions'), { actions: [{ type: 'key', id: 'keyboard', actions: [
        { type: 'keyDown', value: '\uE009' }, { type: 'keyDown', value: '\uE007' },
        { type: 'keyUp', value: '\uE007' }, { type: 'keyUp', value: '\uE009' }] }] });
      await call('DELETE', at('/actions'));
    },
    // WebKitWebDriver's wheel action scrolls the page under the canvas
    // though the page cancels the wheel event, and zooms far more than its
    // deltas say: no user's wheel, so the wheel is left out here.
    wheel: null,
    async drag(from, to) {
      const [x0, y0, x1, y1] = [...from, ...to].map(Math.round);
      await call('POST', at('/actions'), { actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' },
        actions: [{ type: 'pointerMove', x: x0, y: y0, origin: 'viewport' }, { type: 'pointerDown', button: 0 },
                  { type: 'pause', duration: 100 },
                  { type: 'pointerMove', x: x1, y: y1, origin: 'viewport', duration: 500 },
                  { type: 'pause', duration: 100 }, { type: 'pointerUp', button: 0 }] }] });
      await call('DELETE', at('/actions'));
    },
  };
  return self;
}

// ---------------------------------------------------------------- the scenarios

// In the page: count the frames the program draws (one clear each) and the
// browser's animation frames, on their own, from now on; note errors too.
function hooks() {
  if (window.glowfieldFrames !== undefined)
    return;
  window.glowfieldFrames = 0;
  window.glowfieldTicks = 0;
  window.glowfieldErrors = [];
  window.addEventListener('error', (e) => window.glowfieldErrors.push(String(e.message)));
  const clear = WebGL2RenderingContext.prototype.clear;
  WebGL2RenderingContext.prototype.clear = function (mask) {
    window.glowfieldFrames++;
    return clear.call(this, mask);
  };
  const tick = () => { window.glowfieldTicks++; requestAnimationFrame(tick); };
  requestAnimationFrame(tick);
}

// Where the title, the canvas and the buttons are, in the viewport.
function layout() {
  const box = (e) => {
    const b = e.getBoundingClientRect();
    return [b.left, b.top, b.right, b.bottom].map((v) => Math.round(v * 10) / 10).join(' ');
  };
  const canvas = document.getElementById('canvas');
  const lines = [`viewport ${innerWidth} ${innerHeight}`, `scroll ${scrollX} ${scrollY}`,
                 `page ${document.documentElement.scrollWidth} ${document.documentElement.scrollHeight}`,
                 `drawn ${canvas.width} ${canvas.height}`, `title ${box(document.querySelector('h1'))}`,
                 `canvas ${box(canvas)}`];
  document.querySelectorAll('#buttons button').forEach((b) => lines.push(`button ${b.textContent} ${box(b)}`));
  return lines.join('\n') + '\n';
}

const status = () => document.getElementById('status').textContent;

async function scenarios(b, url, dir) {
  const write = (name, text) => fs.writeFileSync(path.join(dir, name), text);
  // What the console got since the last call.
  const saveConsole = (name) => {
    write(name, b.console ? b.log.lines.map((l) => l + '\n').join('') : 'none\n');
    b.log.lines = [];
  };
  const frames = async (n) => {
    const until = (await b.evaluate(() => window.glowfieldFrames)) + n;
    for (let i = 0; i < 600; ++i) {
      if ((await b.evaluate(() => window.glowfieldFrames)) >= until)
        return;
      await sleep(50);
    }
  };
  // n animation frames of the browser, whatever the program does meanwhile.
  const ticks = (n) => b.evaluate((count) => new Promise((resolve) => {
    const f0 = window.glowfieldFrames, t0 = window.glowfieldTicks, ms0 = performance.now();
    const wait = () => {
      if (window.glowfieldTicks - t0 >= count)
        resolve({ frames: window.glowfieldFrames - f0, ticks: window.glowfieldTicks - t0,
                  ms: Math.round(performance.now() - ms0) });
      else
        requestAnimationFrame(wait);
    };
    requestAnimationFrame(wait);
  }), n);
  const shot = (name) => b.shot(path.join(dir, name));
  const waitFor = async (test, ...args) => {
    for (let i = 0; i < 200; ++i) {
      if (await b.evaluate(test, ...args).catch(() => false))
        return;
      await sleep(50);
    }
  };
  const ended = async (name) => {
    await waitFor(() => /ended/.test(document.getElementById('status').textContent));
    const after = await ticks(30);
    write(name, `frames ${after.frames}\nstatus ${await b.evaluate(status)}\n`);
  };

  // A laptop's window: the start-up picture, the fit, the pacing, the keys.
  // (A new viewport may reload the page it is set on: not this one.)
  await b.goto('about:blank');
  await b.viewport(1280, 720, false);
  await b.goto(url);
  await b.evaluate(hooks);
  await frames(10);
  await shot('start.png');
  await b.pageShot(path.join(dir, 'page.png'));
  write('fit-1280x720.txt', await b.evaluate(layout));
  const pacing = await ticks(60);
  // The time taken is for a look only; nothing judges it.
  write('pacing.txt', `frames ${pacing.frames}\nticks ${pacing.ticks}\nms ${pacing.ms}\n`);

  await b.click('#canvas');
  const press = async (key) => { await b.press(key); await frames(5); };
  // Every light's key, as the program's key table hands them to the page;
  // the rows themselves go to keys.txt (label, a tab, effect).
  const keyRows = await b.evaluate(() => Module.keyRows);
  write('keys.txt', keyRows.map((r) => `${r.label}\t${r.effect}\n`).join(''));
  for (const key of keyRows.filter((r) => r.light).map((r) => r.label)) {
    await press(key);
    await shot(`light-${key}-off.png`);
    await press(key);
  }
  await shot('lights-on-again.png');
  for (const key of ['v', 'b', 'n'])
    await press(key);
  await shot('stopped-1.png');
  await frames(10);
  await shot('stopped-2.png');
  await looks(b, { write, shot, frames, press });
  for (const key of ['v', 'b', 'n'])
    await press(key);

  // The page gives the canvas another shape: the picture follows it.
  await b.evaluate(() => Module.setCanvasSize(480, 640));
  await frames(5);
  await shot('portrait.png');
  await b.evaluate(() => Module.setCanvasSize(640, 480));
  await frames(5);

  // A phone's width, without touch: the page shrinks to fit.
  await b.viewport(390, 844, false);
  await frames(3);
  write('fit-390x844.txt', await b.evaluate(layout));
  await b.viewport(1280, 720, false);
  await frames(3);

  // Esc ends the demo: no frame after it, and the page says so.
  await b.click('#canvas');
  await b.press('Escape');
  await ended('esc.txt');
  saveConsole('console.txt');
  // What the page fetched, as the page itself saw it (every engine tells):
  // nothing but its own files, none from another machine.
  const home = url.startsWith('file:') ? url : new URL(url).origin + '/';
  for (const fetched of await b.evaluate(() => performance.getEntriesByType('resource').map((e) => e.name))) {
    if (!fetched.startsWith(home) && !/^(data|blob):/.test(fetched))
      b.log.problems.push(`request off this machine: ${fetched}`);
  }

  // A phone: every button tapped, then the context lost and given back.
  await b.goto('about:blank');
  await b.viewport(390, 844, true);
  await b.goto(url);
  await b.evaluate(hooks);
  await frames(10);
  write('fit-touch.txt', await b.evaluate(layout));
  await shot('touch-start.png');
  const tap = async (label) => { await b.tap(`#buttons button:nth-child(${await buttonIndex(label)})`); await frames(5); };
  const buttonIndex = (label) => b.evaluate((text) => 1 + Array.prototype.findIndex.call(
    document.querySelectorAll('#buttons button'), (e) => e.textContent === text), label);
  const labels = await b.evaluate(() => Array.from(document.querySelectorAll('#buttons button'), (e) => e.textContent));
  write('buttons.txt', labels.join('\n') + '\n');
  for (const label of labels.filter((l) => /^[0-9]$/.test(l))) {
    await tap(label);
    await shot(`touch-${label}-off.png`);
    await tap(label);
  }
  await shot('touch-on-again.png');
  for (const label of ['V', 'B', 'N'])
    await tap(label);
  await shot('touch-stopped-1.png');
  await frames(10);
  await shot('touch-stopped-2.png');
  // The lab's buttons, the scene still stopped: an orbit step and R, L on
  // and off, T to specular only and on round to the whole sum.
  await tap('Left');
  await shot('touch-left.png');
  await tap('R');
  await shot('touch-left-r.png');
  await tap('L');
  await shot('touch-markers.png');
  await tap('L');
  for (let i = 0; i < 3; ++i)
    await tap('T');
  write('touch-view-title.txt', (await b.evaluate(() => document.title)) + '\n');
  await shot('touch-specular.png');
  for (let i = 0; i < 2; ++i)
    await tap('T');
  await shot('touch-looks-done.png');
  for (const label of ['V', 'B', 'N'])
    await tap(label);

  await b.evaluate(() => {
    window.glowfieldLoser = document.getElementById('canvas').getContext('webgl2').getExtension('WEBGL_lose_context');
    window.glowfieldLoser.loseContext();
  });
  await waitFor(() => /took/.test(document.getElementById('status').textContent));
  const lost = await b.evaluate(status);
  await b.waitForReload(() => b.evaluate(() => { window.glowfieldLoser.restoreContext(); }));
  await b.evaluate(hooks);
  await frames(10);
  await waitFor(() => /gave it back/.test(document.getElementById('status').textContent));
  // The picture that comes back is judged at the canvas's own size, as the
  // start-up picture is (the phone's would be too small to judge the sphere
  // by); touch stays on, so the page is not loaded anew.
  await b.viewport(1280, 720, true);
  await frames(5);
  await shot('restored.png');
  write('context.txt', `lost ${lost}\nrestored ${await b.evaluate(status)}\n`);

  await tap('Esc');
  await ended('esc-button.txt');

  const errors = await b.evaluate(() => window.glowfieldErrors);
  for (const e of errors)
    b.log.problems.push(`page error: ${e}`);
  saveConsole('console-touch.txt');

  await lab(b, url, { write, shot, frames, waitFor });

  // A shader with a mistake: the page once more, its phong.frag spoilt
  // before the program starts (a word after the line that holds "vec3 N =
  // unit(Normal);"). The console, in broken-console.txt, must say where.
  if (b.spoiltShaderConsole)
    write('broken-console.txt', await b.spoiltShaderConsole(url));
}

// The lab's looks with the keys and the mouse, the scene held still: T
// through the term views (the page's title follows the window's, as
// Emscripten's GLFW sets it), L's markers on and off, a drag across a third
// of the canvas and then R, an arrow key and then R.
async function looks(b, { write, shot, frames, press }) {
  const title = () => b.evaluate(() => document.title);
  const titles = [await title()];
  await shot('still.png');
  for (const name of ['ambient', 'diffuse', 'specular', 'normal', 'whole']) {
    await press('t');
    titles.push(await title());
    await shot(`view-${name}.png`);
  }
  write('view-titles.txt', titles.map((t) => t + '\n').join(''));
  await press('l');
  await shot('markers.png');
  await press('l');
  await shot('markers-off.png');
  const box = await b.evaluate(() => {
    const r = document.getElementById('canvas').getBoundingClientRect();
    return [r.left, r.top, r.width, r.height];
  });
  const at = (fx, fy) => [box[0] + fx * box[2], box[1] + fy * box[3]];
  // Each turned view also with ambient only and the markers, whose places
  // tell the camera.
  const marked = async (name) => {
    await press('t');
    await press('l');
    await shot(name);
    await press('l');
    for (let i = 0; i < 4; ++i)
      await press('t');
  };
  await b.drag(at(1 / 3, 0.5), at(2 / 3, 0.5));
  await frames(5);
  await shot('dragged.png');
  await marked('dragged-marked.png');
  await press('r');
  await shot('dragged-r.png');
  await press('ArrowLeft');
  await shot('left.png');
  await marked('left-marked.png');
  await press('r');
  await shot('left-r.png');
  // Three notches of the wheel up, as a mouse sends them (100 pixels each),
  // over the middle of the canvas.
  if (!b.wheel)
    return;
  for (let i = 0; i < 3; ++i)
    await b.wheel(at(0.5, 0.5), -100);
  await frames(5);
  await marked('zoomed-marked.png');
  await press('r');
  await shot('zoomed-r.png');
}

// The lighting lab in the page: the shader editor beside the canvas, then
// the panel (F1) driven with the mouse at the places the program reports
// for its controls.
async function lab(b, url, { write, shot, frames, waitFor }) {
  const places = url + (url.includes('?') ? '&' : '?') + 'GLOWFIELD_LAB_PLACES=/lab-places.txt';
  await b.goto('about:blank');
  await b.viewport(1280, 720, false);
  await b.goto(places);
  await b.evaluate(hooks);
  await frames(10);
  await shot('lab-start.png');
  const problems = () => b.evaluate(() => document.getElementById('shader-problems').textContent);
  const fragment = await b.evaluate(() => document.getElementById('fragment-shader').value);
  write('vertex-shader.txt', await b.evaluate(() => document.getElementById('vertex-shader').value));
  write('fragment-shader.txt', fragment);
  // Where the program drew its windows and controls (one line each).
  const savePlaces = async (name) => write(name, await b.evaluate(() => {
    try { return FS.readFile('/lab-places.txt', { encoding: 'utf8' }); } catch (e) { return ''; }
  }));
  const edit = async (text, how) => {
    await b.evaluate((t) => { document.getElementById('fragment-shader').value = t; }, text);
    const before = await problems();
    if (how === 'keys')
      await b.ctrlEnter('#fragment-shader');
    else
      await b.click('#rebuild');
    await waitFor((was) => document.getElementById('shader-problems').textContent !== was
                  || /^Built/.test(was), before);
    await frames(5);
  };
  // Broken (a word after the normal's line), through Ctrl+Enter: the
  // problems show below the text areas and the old pair draws on.
  const lines = fragment.split('\n');
  const at = lines.findIndex((l) => l.includes('vec3 N = unit(Normal);'));
  const broken = lines.slice();
  broken[at] += ' oops';
  await edit(broken.join('\n'), 'keys');
  write('shader-broken.txt', `spoilt ${at + 1}\n${await problems()}`);
  await shot('shader-broken.png');
  await savePlaces('shader-broken-places.txt');
  // Mended, with red and blue swapped at the end of main, through Rebuild:
  // the new pair draws.
  const end = fragment.lastIndexOf('}');
  await edit(fragment.slice(0, end) + '    FragColor.rgb = FragColor.bgr;\n' + fragment.slice(end), 'button');
  write('shader-swapped.txt', await problems());
  await shot('shader-swapped.png');
  await edit(fragment, 'button');
  await shot('shader-again.png');

  // The panel: F1, the red spotlight's header, its cone dragged to its
  // widest, then its switch clicked off; F1 again closes it.
  const place = (name) => b.evaluate((n) => {
    let text = '';
    try { text = FS.readFile('/lab-places.txt', { encoding: 'utf8' }); } catch (e) { return null; }
    const line = text.split('\n').find((l) => l.startsWith(n + '\t'));
    if (!line)
      return null;
    const [l, t, r, bottom] = line.split('\t').slice(1).map(Number);
    const c = document.getElementById('canvas'), box = c.getBoundingClientRect(), k = box.width / c.width;
    return [box.left + l * k, box.top + t * k, box.left + r * k, box.top + bottom * k];
  }, name);
  // As long as frames() waits: a loaded machine draws a frame in seconds.
  const placed = async (name) => {
    for (let i = 0; i < 600; ++i) {
      const p = await place(name);
      if (p)
        return p;
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    throw new Error(`the panel shows no ${name}`);
  };
  await b.evaluate(() => document.getElementById('canvas').focus());
  await b.press('F1');
  const header = await placed('red spotlight/header');
  await frames(3);
  await shot('panel-open.png');
  const middle = (p) => [(p[0] + p[2]) / 2, (p[1] + p[3]) / 2];
  await b.drag(middle(header), middle(header));
  const cone = await placed('red spotlight/cone half-angle');
  await frames(3);
  const y = (cone[1] + cone[3]) / 2;
  await b.drag([cone[0] + 0.3 * (cone[2] - cone[0]), y], [cone[2] + 40, y]);
  await frames(5);
  await shot('panel-wide-cone.png');
  await savePlaces('panel-places.txt');
  const on = await placed('red spotlight/on');
  await b.drag([on[0] + (on[3] - on[1]) / 2, (on[1] + on[3]) / 2], [on[0] + (on[3] - on[1]) / 2, (on[1] + on[3]) / 2]);
  await frames(5);
  await shot('panel-red-off.png');
  await b.press('F1');
  await waitFor(() => { try { return FS.readFile('/lab-places.txt', { encoding: 'utf8' }) === ''; } catch (e) { return false; } });
  await frames(5);
  await shot('panel-closed.png');
  await savePlaces('panel-closed-places.txt');
}

// ---------------------------------------------------------------- main

const profile = fs.mkdtempSync(path.join(os.tmpdir(), `glowfield-${engine}-`));
cleanups.push(async () => fs.rmSync(profile, { recursive: true, force: true }));
let b;
try {
  b = engine === 'webkit' ? await webkitEngine() : await puppeteerEngine(profile);
} catch (e) {
  await fail(`cannot start ${engine} (${browserPath}): ${e.message}`);
}

let status_ = 0;
for (const form of forms) {
  const [name, where] = [form.slice(0, form.indexOf('=')), form.slice(form.indexOf('=') + 1)];
  const dir = path.join(out, name);
  fs.rmSync(dir, { recursive: true, force: true });
  fs.mkdirSync(dir, { recursive: true });
  let url;
  if (name === 'served') {
    const server = await serve(where).catch((e) => fail('cannot serve on 127.0.0.1: ' + e.message));
    cleanups.push(async () => server.close());
    url = `http://127.0.0.1:${server.address().port}/Glowfield.html`;
  } else {
    url = pathToFileURL(path.resolve(where)).href;
  }
  b.log.lines = [];
  b.log.problems = [];
  try {
    await scenarios(b, url, dir);
  } catch (e) {
    b.log.problems.push(`browse: ${e.stack || e.message}`);
    console.error(`browse: ${name}: ${e.message}`);
    status_ = 2;
  }
  fs.writeFileSync(path.join(dir, 'problems.txt'), b.log.problems.map((l) => l + '\n').join(''));
  if (status_)
    break;
}
await cleanUp();
process.exit(status_);
