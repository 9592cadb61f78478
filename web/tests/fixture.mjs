// What every browser test file shares: its own headless Chromium looking at
// the page served from 127.0.0.1, the page it is on, and ways to read the
// game's canvas and press its keys.
//   useBrowser(then) in a file launches the browser before its tests, runs
//   then() if given, and closes the browser after them; browser and page are
//   then the ones to use (page follows newPage). Node runs a file's top-level
//   before hooks without waiting for each other, hence then.
import { after, before } from 'node:test';
import assert from 'node:assert/strict';
import { appendFileSync, readFileSync } from 'node:fs';
import { basename, dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { openPage } from '../browser.mjs';

export const source = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
// web/test.mjs says which build to look at; build-web by default.
export const folder = resolve(process.env.THORNWHIRL_WEB_BUILD || join(source, 'build-web'));

// How long the first picture may take before a test calls the page hung. Its
// usual time is a figure to read, not to assert: it moves with the machine's load.
const PICTURE_HANG_MS = 30000;
export const W = 320, H = 240;
export const SKY = [0, 255, 255], GROUND = [0, 150, 0];  // a day level at full brightness
// The player's handlebars: the straight pose's cell, placed at the bottom
// middle with its lower 30 % below the edge.
export const BARS = { x: W / 2 - 53, y: H - 56, w: 106, h: 56 };
// The score: six 17-pixel digit cells from (10, 213).
export const DIGIT = 17, SCORE_X = 10, SCORE_Y = H - DIGIT - 10;
// A phone on its side: a touch screen and no keys.
export const PHONE = { width: 800, height: 380, deviceScaleFactor: 2, isMobile: true, hasTouch: true };

export let browser;  // { page, url, newPage(viewport), stopServer(), close() } of ../browser.mjs
export let page;     // the page the helpers below look at: the last one opened

export const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// Console errors and uncaught exceptions go to the file web/test.mjs names,
// which its last check reads; run without it, they are printed.
function problem(text) {
  const line = `${basename(process.argv[1])}: ${text}\n`;
  if (process.env.THORNWHIRL_CONSOLE_LOG) appendFileSync(process.env.THORNWHIRL_CONSOLE_LOG, line);
  else process.stderr.write('browser console: ' + line);
}

// The page also keeps a list of every sound it starts, with the audio
// context that plays it.
async function watch(target) {
  target.on('console', (message) => { if (message.type() === 'error') problem(message.text()); });
  target.on('pageerror', (error) => problem(error.message));
  await target.evaluateOnNewDocument(() => {
    // Read as the parser adds it: the title may be up before the document has
    // finished loading.
    new MutationObserver((changes, observer) => {
      const loading = document.getElementById('loading');
      if (!loading) return;
      window.loadingAtStart = !loading.hidden;
      observer.disconnect();
    }).observe(document, { childList: true, subtree: true });
    // The first animation frame at which the game's canvas shows anything
    // but black, looked for from the document's start: a look from the test
    // would first wait for the harness's own script to reach the page. The
    // canvas is read through a copy, so that its context stays the game's
    // to make, with the game's settings.
    const copy = document.createElement('canvas');
    const look = () => {
      const canvas = document.getElementById('screen');
      if (canvas && canvas.width && canvas.height) {
        copy.width = canvas.width;
        copy.height = canvas.height;
        const context = copy.getContext('2d', { willReadFrequently: true });
        context.drawImage(canvas, 0, 0);
        const data = context.getImageData(0, 0, canvas.width, canvas.height).data;
        for (let i = 0; i < data.length; i += 4) {
          if (data[i] || data[i + 1] || data[i + 2]) {
            window.firstPictureAt = performance.now();
            return;
          }
        }
      }
      requestAnimationFrame(look);
    };
    requestAnimationFrame(look);
    window.soundsStarted = [];
    const start = AudioBufferSourceNode.prototype.start;
    AudioBufferSourceNode.prototype.start = function (...args) {
      window.soundsStarted.push({ seconds: this.buffer.duration, page: this.context instanceof AudioContext,
                                 state: this.context.state });
      return start.apply(this, args);
    };
  });
}

// The page is the build's (web/test.mjs names it) unless another folder is given.
export function useBrowser(then, served = folder) {
  before(async () => {
    browser = await openPage(served);
    page = browser.page;
    await watch(page);
    if (then) await then();
  });
  after(async () => {
    if (browser) await browser.close();
  });
}

// Another page in the same browser, watched like the first, and from now on
// the one the helpers look at.
export async function newPage(viewport) {
  page = await browser.newPage(viewport);
  await watch(page);
  return page;
}

// Milliseconds from the start of loading the address until the canvas first
// shows anything but black (looked at every animation frame; see watch).
export async function firstPictureMs(target, url) {
  await target.goto(url, { waitUntil: 'domcontentloaded' });
  return (await target.waitForFunction(() => window.firstPictureAt || 0,
                                       { polling: 'raf', timeout: PICTURE_HANG_MS })).jsonValue();
}

// The first picture's time on a first visit (a fresh browser, nothing
// stored) and on a second one in the same browser, once its service worker
// is in: `runs` browsers, one after another, each closed after. Resolves
// with the medians in milliseconds.
export async function firstPictureMedians(runs) {
  const first = [], second = [];
  for (let i = 0; i < runs; i++) {
    const fresh = await openPage(folder);
    try {
      await watch(fresh.page);
      first.push(await firstPictureMs(fresh.page, fresh.url));
      await fresh.page.evaluate(() => navigator.serviceWorker.ready.then(() => true));
      second.push(await firstPictureMs(fresh.page, fresh.url));
    } finally {
      await fresh.close();
    }
  }
  const median = (all) => [...all].sort((a, b) => a - b)[Math.floor(all.length / 2)];
  return { first: median(first), second: median(second) };
}

// Seconds of sound in a 16-bit PCM WAV file.
export function wavSeconds(name) {
  const wav = readFileSync(join(source, 'data', name));
  const byteRate = wav.readUInt32LE(28);
  let at = 12;
  while (wav.toString('ascii', at, at + 4) !== 'data') at += 8 + wav.readUInt32LE(at + 4);
  return wav.readUInt32LE(at + 4) / byteRate;
}

// The canvas as [r, g, b] rows, read between two frames of the game.
export async function screen() {
  const data = await page.evaluate(() => {
    const canvas = document.getElementById('screen');
    return Array.from(canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data);
  });
  assert.equal(data.length, W * H * 4, 'the canvas is 320 x 240');
  return { at: (x, y) => data.slice((y * W + x) * 4, (y * W + x) * 4 + 3), data };
}

export function region(picture, { x, y, w, h }) {
  const out = [];
  for (let j = y; j < y + h; j++) for (let i = x; i < x + w; i++) out.push(picture.at(i, j).join());
  return out.join(' ');
}

// Pixels of the desktop's title picture (16 bits a pixel) that the browser's
// 32-bit one does not match once its colours are cut to 5, 6 and 5 bits.
export async function titleMismatches() {
  const desktop = 'data:image/png;base64,' + readFileSync(join(source, 'docs/title.png')).toString('base64');
  const expected = await page.evaluate(async (url) => {
    const image = new Image();
    image.src = url;
    await image.decode();
    const canvas = document.createElement('canvas');
    canvas.width = image.width;
    canvas.height = image.height;
    const context = canvas.getContext('2d');
    context.drawImage(image, 0, 0);
    return Array.from(context.getImageData(0, 0, image.width, image.height).data);
  }, desktop);
  const shown = (await screen()).data;
  let wrong = 0;
  for (let i = 0; i < expected.length; i += 4) {
    if ((shown[i] & 0xf8) !== expected[i] || (shown[i + 1] & 0xfc) !== expected[i + 1] ||
        (shown[i + 2] & 0xf8) !== expected[i + 2]) wrong++;
  }
  return wrong;
}

export async function waitForTitle() {
  for (let tries = 0; tries < 100; tries++) {
    if ((await titleMismatches()) === 0) return;
    await sleep(100);
  }
  assert.fail(`the title did not come (${await titleMismatches()} pixels differ from docs/title.png)`);
}

export async function tap(key) {
  await page.keyboard.down(key);
  await sleep(100);  // several of the game's frames
  await page.keyboard.up(key);
}

// The share of the picture's rows y0 to y1 in one colour.
function share(picture, y0, y1, colour) {
  let n = 0;
  for (let y = y0; y < y1; y++) for (let x = 0; x < W; x++) n += picture.at(x, y).join() === colour.join();
  return n / ((y1 - y0) * W);
}

export function assertDayLevel(picture) {
  assert.ok(share(picture, 0, 96, SKY) > 0.9, 'sky above 40 % of the height');
  assert.ok(share(picture, 96, BARS.y, GROUND) > 0.9, 'ground below');
}

// A point inside an element, at fractions of its width and height.
export async function spot(selector, fx = 0.5, fy = 0.5) {
  return page.$eval(selector, (e, fx, fy) => {
    const box = e.getBoundingClientRect();
    return { x: box.left + box.width * fx, y: box.top + box.height * fy };
  }, fx, fy);
}

export async function touchTap(selector, holdMs = 100) {
  const at = await spot(selector);
  const finger = await page.touchscreen.touchStart(at.x, at.y);
  if (holdMs > 0) await sleep(holdMs);
  await finger.end();
}
