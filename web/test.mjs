// The web build played in the machine's own headless Chromium, served from
// 127.0.0.1: one page, one game, step by step, as a player would.
//   node web/test.mjs [BUILD_FOLDER]      (./dev web-test builds and runs it)
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { openPage } from './browser.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const source = resolve(here, '..');
const folder = resolve(process.argv[2] || join(source, 'build-web'));

// The aim is 1 s. The title takes 0.4 to 1 s here (more while other builds
// run), so the test holds the page to 3 s and prints the time it took.
const TITLE_LIMIT_MS = 3000;
const W = 320, H = 240;
const SKY = [0, 255, 255], GROUND = [0, 150, 0];  // a day level at full brightness
// The player's handlebars: the straight pose's cell, placed at the bottom
// middle with its lower 30 % below the edge.
const BARS = { x: W / 2 - 53, y: H - 56, w: 106, h: 56 };
// The score: six 17-pixel digit cells from (10, 213).
const DIGIT = 17, SCORE_X = 10, SCORE_Y = H - DIGIT - 10;

let browser, page;
const problems = [];  // console errors and uncaught exceptions

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// Seconds of sound in a 16-bit PCM WAV file.
function wavSeconds(name) {
  const wav = readFileSync(join(source, 'data', name));
  const byteRate = wav.readUInt32LE(28);
  let at = 12;
  while (wav.toString('ascii', at, at + 4) !== 'data') at += 8 + wav.readUInt32LE(at + 4);
  return wav.readUInt32LE(at + 4) / byteRate;
}

// The canvas as [r, g, b] rows, read between two frames of the game.
async function screen() {
  const data = await page.evaluate(() => {
    const canvas = document.getElementById('screen');
    return Array.from(canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data);
  });
  assert.equal(data.length, W * H * 4, 'the canvas is 320 x 240');
  return { at: (x, y) => data.slice((y * W + x) * 4, (y * W + x) * 4 + 3), data };
}

function region(picture, { x, y, w, h }) {
  const out = [];
  for (let j = y; j < y + h; j++) for (let i = x; i < x + w; i++) out.push(picture.at(i, j).join());
  return out.join(' ');
}

// Pixels of the desktop's title picture (16 bits a pixel) that the browser's
// 32-bit one does not match once its colours are cut to 5, 6 and 5 bits.
async function titleMismatches() {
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

async function waitForTitle() {
  for (let tries = 0; tries < 100; tries++) {
    if ((await titleMismatches()) === 0) return;
    await sleep(100);
  }
  assert.fail(`the title did not come (${await titleMismatches()} pixels differ from docs/title.png)`);
}

async function tap(key) {
  await page.keyboard.down(key);
  await sleep(100);  // several of the game's frames
  await page.keyboard.up(key);
}

before(async () => {
  browser = await openPage(folder);
  page = browser.page;
  page.on('console', (message) => { if (message.type() === 'error') problems.push(message.text()); });
  page.on('pageerror', (error) => problems.push(error.message));
  // Every sound the page starts, with the audio context that plays it.
  await page.evaluateOnNewDocument(() => {
    document.addEventListener('DOMContentLoaded', () => {
      window.loadingAtStart = !document.getElementById('loading').hidden;
    });
    window.soundsStarted = [];
    const start = AudioBufferSourceNode.prototype.start;
    AudioBufferSourceNode.prototype.start = function (...args) {
      window.soundsStarted.push({ seconds: this.buffer.duration, page: this.context instanceof AudioContext,
                                 state: this.context.state });
      return start.apply(this, args);
    };
  });
});

after(async () => {
  if (browser) await browser.close();
});

test('the title shows soon after the page starts to load', async (t) => {
  await page.goto(browser.url, { waitUntil: 'domcontentloaded' });
  // Polled every animation frame: the first picture the game shows is its title.
  const shownAt = await (await page.waitForFunction(() => {
    const canvas = document.getElementById('screen');
    const data = canvas.getContext('2d', { willReadFrequently: true }).getImageData(0, 0, canvas.width, canvas.height).data;
    for (let i = 0; i < data.length; i += 4) if (data[i] || data[i + 1] || data[i + 2]) return performance.now();
    return 0;
  }, { polling: 'raf', timeout: 30000 })).jsonValue();
  t.diagnostic(`title shown ${Math.round(shownAt)} ms after the page started loading`);
  console.log(`Title shown ${Math.round(shownAt)} ms after the page started loading (limit ${TITLE_LIMIT_MS} ms)`);
  assert.equal(await page.evaluate(() => window.loadingAtStart), true, 'a loading indicator at first');
  await page.waitForFunction(() => document.getElementById('loading').hidden, { timeout: 5000 });
  assert.ok(shownAt < TITLE_LIMIT_MS, `title after ${Math.round(shownAt)} ms`);
});

test('the title is the desktop one but for colour rounding', async () => {
  assert.equal(await titleMismatches(), 0);
  // Crisp pixels, scaled by a whole multiple.
  const box = await page.$eval('#screen', (e) => [e.getBoundingClientRect().width, e.getBoundingClientRect().height,
                                                  getComputedStyle(e).imageRendering]);
  assert.equal(box[0] % W, 0, `canvas ${box[0]} wide`);
  assert.equal(box[0] / W, box[1] / H);
  assert.ok(box[0] / W >= 2, 'a 1000 x 600 window fits at least twice the size');
  assert.equal(box[2], 'pixelated');
});

test('Space starts a day level: sky, ground and a six-digit score', async () => {
  await tap('Space');  // no click first: the page has the keyboard
  await sleep(300);
  const picture = await screen();
  const share = (y0, y1, colour) => {
    let n = 0;
    for (let y = y0; y < y1; y++) for (let x = 0; x < W; x++) n += picture.at(x, y).join() === colour.join();
    return n / ((y1 - y0) * W);
  };
  assert.ok(share(0, 96, SKY) > 0.9, 'sky above 40 % of the height');
  assert.ok(share(96, BARS.y, GROUND) > 0.9, 'ground below');
  // 000000: six equal digits, white over a black shadow, on the ground.
  const cells = [];
  for (let i = 0; i < 6; i++) cells.push(region(picture, { x: SCORE_X + DIGIT * i, y: SCORE_Y, w: DIGIT, h: DIGIT }));
  assert.ok(cells.every((cell) => cell === cells[0]), 'six equal digits');
  assert.ok(cells[0].includes('255,255,255') && cells[0].includes('0,0,0'), 'a white digit with its shadow');
  // Around the digits and the handlebars the sheet's background leaves the
  // ground showing (the browser's SDL has no colour keys).
  const inks = new Set(['255,255,255', '0,0,0', GROUND.join()]);
  assert.ok(cells[0].split(' ').every((pixel) => inks.has(pixel)), 'digits on the ground');
  assert.equal(picture.at(BARS.x, BARS.y).join(), GROUND.join(), 'ground around the handlebars');
  assert.equal(picture.at(SCORE_X - 1, SCORE_Y + 8).join(), GROUND.join(), 'nothing left of the score');
});

test('holding an arrow steers', async () => {
  const straight = region(await screen(), BARS);
  await page.keyboard.down('ArrowLeft');
  await sleep(200);
  const leaning = region(await screen(), BARS);
  await page.keyboard.up('ArrowLeft');
  await sleep(200);
  assert.ok(leaning !== straight, 'the handlebars lean while the arrow is held');
  assert.ok(region(await screen(), BARS) === straight, 'and come back when it is let go');
});

test('a hidden page stops the game until it is shown again', async () => {
  const visibility = (hidden) => page.evaluate((hidden) => {
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => hidden });
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => hidden ? 'hidden' : 'visible' });
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
  const straight = region(await screen(), BARS);
  await visibility(true);
  await sleep(100);  // a frame whose wait was already over when the page hid ends
  await page.keyboard.down('ArrowLeft');
  await sleep(1000);
  const whileHidden = region(await screen(), BARS);
  await visibility(false);
  await sleep(200);
  const shownAgain = region(await screen(), BARS);
  await page.keyboard.up('ArrowLeft');
  await sleep(200);
  assert.ok(whileHidden === straight, 'no frame runs while the page is hidden, even with an arrow held');
  assert.ok(shownAgain !== straight, 'the game goes on once the page is shown again');
});

test('firing plays the laser sound through the page audio context', async () => {
  const laser = wavSeconds('laser.wav');
  for (const other of ['move.wav', 'shot.wav']) assert.ok(Math.abs(wavSeconds(other) - laser) > 0.01);
  await page.evaluate(() => { window.soundsStarted.length = 0; });
  await tap('Space');
  await page.waitForFunction(() => window.soundsStarted.length > 0, { timeout: 5000 });
  const [sound] = await page.evaluate(() => window.soundsStarted);
  assert.ok(Math.abs(sound.seconds - laser) < 0.001, `${sound.seconds} s played, the laser lasts ${laser} s`);
  assert.equal(sound.page, true);
  assert.equal(sound.state, 'running', 'the first key press let the page play sound');
});

test('Escape leaves the level, Escape again ends with the page saying so', async () => {
  await tap('Escape');
  await waitForTitle();
  assert.equal(await page.$eval('#ended', (e) => e.hidden), true);
  await tap('Escape');
  await page.waitForFunction(() => !document.getElementById('ended').hidden, { timeout: 5000 });
  assert.match(await page.$eval('#ended', (e) => e.innerText), /The game has ended\.\s*Play again/);
});

test('Play again starts a new game', async () => {
  await Promise.all([page.waitForNavigation(), page.click('#again')]);
  await waitForTitle();
});

test('no errors in the browser console', () => {
  assert.deepEqual(problems, []);
});
