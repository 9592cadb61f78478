// The web build played in the machine's own headless Chromium, served from
// 127.0.0.1: one page, one game, step by step, as a player would; then its
// ride watched, shared as a link and opened in fresh pages.
//   node web/test.mjs [BUILD_FOLDER]      (./dev web-test builds and runs it)
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { deflateRawSync } from 'node:zlib';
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
let firstVisit;  // another browser, for the offline test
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

// Console errors and uncaught exceptions of a page go to problems; the page
// keeps a list of every sound it starts, with the audio context that plays it.
async function watch(page) {
  page.on('console', (message) => { if (message.type() === 'error') problems.push(message.text()); });
  page.on('pageerror', (error) => problems.push(error.message));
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
}

// The share of the picture's rows y0 to y1 in one colour.
function share(picture, y0, y1, colour) {
  let n = 0;
  for (let y = y0; y < y1; y++) for (let x = 0; x < W; x++) n += picture.at(x, y).join() === colour.join();
  return n / ((y1 - y0) * W);
}

function assertDayLevel(picture) {
  assert.ok(share(picture, 0, 96, SKY) > 0.9, 'sky above 40 % of the height');
  assert.ok(share(picture, 96, BARS.y, GROUND) > 0.9, 'ground below');
}

before(async () => {
  browser = await openPage(folder);
  page = browser.page;
  await watch(page);
});

after(async () => {
  if (browser) await browser.close();
  if (firstVisit) await firstVisit.close();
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

test('without a touch screen: no touch controls, and a table of the gamepad\'s controls', async () => {
  assert.equal(await page.$eval('#touch', (e) => e.hidden), true);
  const rows = await page.$$eval('#pad-controls tr', (trs) => trs.map((tr) => tr.innerText.replace(/\s+/g, ' ').trim()));
  const row = (action) => rows.find((text) => text.startsWith(action)) || '';
  for (const [action, controls] of [
    ['Steer left', ['D-pad ←', 'stick ←', 'LB', 'LT']], ['Steer right', ['D-pad →', 'stick →', 'RB', 'RT']],
    ['Faster', ['D-pad ↑', 'stick ↑', 'Y (top)']], ['Slower', ['D-pad ↓', 'stick ↓']],
    ['Fire, start a game', ['A (bottom)', 'Start']], ['Leave; at the title, quit', ['Back / Select']]]) {
    for (const control of controls) assert.ok(row(action).includes(control), `${action}: ${control} in "${row(action)}"`);
  }
});

test('Space starts a day level: sky, ground and a six-digit score', async () => {
  await tap('Space');  // no click first: the page has the keyboard
  await sleep(300);
  const picture = await screen();
  assertDayLevel(picture);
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

// A phone on its side: a touch screen and no keys.
const PHONE = { width: 800, height: 380, deviceScaleFactor: 2, isMobile: true, hasTouch: true };

// A point inside an element, at fractions of its width and height.
async function spot(selector, fx = 0.5, fy = 0.5) {
  return page.$eval(selector, (e, fx, fy) => {
    const box = e.getBoundingClientRect();
    return { x: box.left + box.width * fx, y: box.top + box.height * fy };
  }, fx, fy);
}

async function touchTap(selector) {
  const at = await spot(selector);
  const finger = await page.touchscreen.touchStart(at.x, at.y);
  await sleep(100);
  await finger.end();
}

// The pad's lit directions and the console buttons the page holds.
const padState = () => page.evaluate(() => ({
  lit: Array.from(document.querySelectorAll('#pad span.on'), (e) => Number(e.dataset.button)).sort(),
  held: [0, 2, 4, 6].filter((button) => window.ConsoleButtons.isHeld(button)),
}));

test('a touch screen gets thumb-sized controls over a page that holds still', async () => {
  page = await browser.newPage(PHONE);
  await watch(page);
  await page.goto(browser.url);
  await waitForTitle();
  assert.equal(await page.$eval('#touch', (e) => e.hidden), false);
  const size = (selector) => page.$eval(selector, (e) => [e.getBoundingClientRect().width, e.getBoundingClientRect().height]);
  // About 7 mm at the least for a thumb (a CSS pixel is about 0.26 mm).
  for (const selector of ['#pad .up', '#pad .left', '#pad .right', '#pad .down', '#fire', '#exit']) {
    const [w, h] = await size(selector);
    assert.ok(w >= 44 && h >= 44, `${selector} is ${w} x ${h}`);
  }
  const [fireW] = await size('#fire');
  assert.ok(fireW >= 96, 'FIRE is the biggest');
  const still = await page.evaluate(() => {
    const style = getComputedStyle(document.body);
    const root = document.scrollingElement;
    return { touchAction: style.touchAction, select: style.userSelect, help: getComputedStyle(document.getElementById('help')).display,
             fits: root.scrollHeight <= innerHeight && root.scrollWidth <= innerWidth,
             viewport: document.querySelector('meta[name=viewport]').content };
  });
  assert.deepEqual([still.touchAction, still.select, still.help, still.fits], ['none', 'none', 'none', true]);
  assert.match(still.viewport, /width=device-width/);
  // A finger dragged across the picture and the pad moves and selects nothing.
  const from = await spot('#screen', 0.8, 0.5);
  const finger = await page.touchscreen.touchStart(from.x, from.y);
  for (let i = 1; i <= 5; i++) await finger.move(from.x - 80 * i, from.y - 30 * i);
  await finger.end();
  assert.deepEqual(await page.evaluate(() => [scrollX, scrollY, getSelection().toString()]), [0, 0, '']);
  // The picture is still a whole multiple of the game's pixels.
  const box = await page.$eval('#screen', (e) => e.getBoundingClientRect().width * devicePixelRatio);
  assert.equal(box % W, 0, `${box} device pixels wide`);
});

test('touch: FIRE at the title starts a day level, holding the pad\'s right steers', async () => {
  await touchTap('#fire');
  await sleep(300);
  assertDayLevel(await screen());
  const straight = region(await screen(), BARS);
  const at = await spot('#pad', 5 / 6, 1 / 2);
  const finger = await page.touchscreen.touchStart(at.x, at.y);
  await sleep(200);
  const leaning = region(await screen(), BARS);
  await finger.end();
  await sleep(200);
  assert.ok(leaning !== straight, 'the handlebars lean while the finger is on the right of the pad');
  assert.ok(region(await screen(), BARS) === straight, 'and come back when it lifts');
});

test('touch: sliding round the pad goes through the diagonals', async () => {
  const right = await spot('#pad', 5 / 6, 1 / 2);
  const finger = await page.touchscreen.touchStart(right.x, right.y);
  const seen = [await padState()];
  for (const [fx, fy] of [[5 / 6, 1 / 6], [1 / 2, 1 / 6], [1 / 2, 1 / 2], [-0.5, 1 / 2]]) {
    const at = await spot('#pad', fx, fy);
    await finger.move(at.x, at.y);
    seen.push(await padState());
  }
  await finger.end();
  seen.push(await padState());
  // Right; up and right in the corner; up; nothing in the middle; left,
  // even off the pad's edge; nothing once lifted.
  const expected = [[6], [0, 6], [0], [], [2], []];
  assert.deepEqual(seen, expected.map((buttons) => ({ lit: buttons, held: buttons })));
});

test('touch: one thumb steers while the other fires, and the sound plays', async () => {
  await sleep(200);  // the lift that ended the slide reaches the game
  const straight = region(await screen(), BARS);
  const at = await spot('#pad', 1 / 6, 1 / 2);
  const steering = await page.touchscreen.touchStart(at.x, at.y);
  await sleep(150);
  await page.evaluate(() => { window.soundsStarted.length = 0; });
  await touchTap('#fire');
  await page.waitForFunction(() => window.soundsStarted.length > 0, { timeout: 5000 });
  const leaning = region(await screen(), BARS);
  await steering.end();
  await sleep(200);
  assert.ok(leaning !== straight, 'still leaning after FIRE was lifted');
  const [sound] = await page.evaluate(() => window.soundsStarted);
  assert.ok(Math.abs(sound.seconds - wavSeconds('laser.wav')) < 0.001, `${sound.seconds} s played`);
  assert.equal(sound.state, 'running', 'touches alone let the page play sound');
});

test('touch: EXIT leaves the level for the title', async () => {
  await touchTap('#exit');
  await waitForTitle();
});

// A gamepad in the standard layout, as a stub of navigator.getGamepads that
// the test holds the buttons and the left stick of.
async function plugPad(target) {
  await target.evaluateOnNewDocument(() => {
    const pad = window.testPad = { buttons: new Array(17).fill(false), axes: [0, 0, 0, 0] };
    Object.defineProperty(navigator, 'getGamepads', {
      configurable: true,
      value: () => [{
        id: 'Test pad (STANDARD GAMEPAD)', index: 0, connected: true, mapping: 'standard', timestamp: performance.now(),
        buttons: pad.buttons.map((pressed) => ({ pressed, touched: pressed, value: pressed ? 1 : 0 })),
        axes: pad.axes.slice(),
      }, null, null, null],
    });
  });
}

// Holds the standard buttons and stick position given, letting go of the rest.
const holdPad = ({ buttons = [], axes = [0, 0] } = {}) => page.evaluate((buttons, axes) => {
  window.testPad.buttons = window.testPad.buttons.map((_, i) => buttons.includes(i));
  window.testPad.axes = [axes[0], axes[1], 0, 0];
}, buttons, axes);

async function padTap(button) {
  await holdPad({ buttons: [button] });
  await sleep(100);
  await holdPad();
}

test('gamepad: the bottom face button at the title starts a day level', async () => {
  page = await browser.newPage({ width: 1000, height: 600 });
  await watch(page);
  await plugPad(page);  // there from the start, where the browser's SDL would open it
  await page.goto(browser.url);
  await waitForTitle();
  await padTap(0);
  await sleep(300);
  assertDayLevel(await screen());
});

test('gamepad: its controls steer as the console\'s buttons do', async () => {
  // The handlebars' three poses, from the arrow keys.
  const pose = {};
  pose.straight = region(await screen(), BARS);
  for (const [key, lean] of [['ArrowLeft', 'left'], ['ArrowRight', 'right']]) {
    await page.keyboard.down(key);
    await sleep(200);
    pose[lean] = region(await screen(), BARS);
    await page.keyboard.up(key);
    await sleep(200);
  }
  // In the browser's own numbering d-pad left (14) would be the console's X,
  // which slows down; d-pad up and down (12, 13) and Y (3) would be its A,
  // B and button 3, which steer. Speeding up comes last: the forest comes
  // closer and soon reaches the handlebars.
  const cases = [
    ['d-pad left', { buttons: [14] }, 'left'], ['d-pad right', { buttons: [15] }, 'right'],
    ['stick left', { axes: [-1, 0] }, 'left'], ['stick right', { axes: [0.9, 0.3] }, 'right'],
    ['LB (the console\'s L)', { buttons: [4] }, 'left'], ['RT (the console\'s R)', { buttons: [7] }, 'right'],
    ['stick a little right', { axes: [0.3, 0] }, 'straight'], ['d-pad down', { buttons: [13] }, 'straight'],
    ['d-pad up', { buttons: [12] }, 'straight'], ['Y (the console\'s Y)', { buttons: [3] }, 'straight'],
  ];
  for (const [name, hold, lean] of cases) {
    await holdPad(hold);
    await sleep(200);
    const seen = region(await screen(), BARS);
    await holdPad();
    await sleep(200);
    const named = Object.keys(pose).find((p) => pose[p] === seen) || 'something else';
    assert.equal(named, lean, `${name}: the handlebars ${named}`);
  }
});

test('gamepad: Back leaves the level, Start starts another', async () => {
  await padTap(8);
  await waitForTitle();
  await padTap(9);
  await sleep(300);
  assertDayLevel(await screen());
  await padTap(8);
  await waitForTitle();
});

test('a first visit: the page can be added to a home screen, full screen and landscape', async () => {
  // A browser of its own: nothing stored from the visits above.
  firstVisit = await openPage(folder);
  page = firstVisit.page;
  await watch(page);
  await page.goto(firstVisit.url);
  await waitForTitle();
  await page.evaluate(() => navigator.serviceWorker.ready.then(() => true));
  const devtools = await page.createCDPSession();
  assert.deepEqual((await devtools.send('Page.getInstallabilityErrors')).installabilityErrors, []);
  const manifest = await page.evaluate(async () => {
    const found = await (await fetch(document.querySelector('link[rel=manifest]').href)).json();
    // Each icon as the browser decodes it.
    found.decoded = await Promise.all(found.icons.map(async (icon) => {
      const image = new Image();
      image.src = icon.src;
      await image.decode();
      return `${image.naturalWidth}x${image.naturalHeight}`;
    }));
    return found;
  });
  assert.equal(manifest.display, 'fullscreen');
  assert.equal(manifest.orientation, 'landscape');
  assert.deepEqual(manifest.decoded, manifest.icons.map((icon) => icon.sizes));
  assert.deepEqual(manifest.decoded, ['192x192', '512x512']);
});

test('offline after one visit: a reload still reaches the title and plays', async () => {
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null, { timeout: 5000 });
  firstVisit.stopServer();
  await page.setOfflineMode(true);
  const failed = [];
  page.on('requestfailed', (request) => failed.push(request.url()));
  const response = await page.reload();
  assert.equal(response.fromServiceWorker(), true);
  await waitForTitle();
  await tap('Space');
  await sleep(300);
  assertDayLevel(await screen());
  // The same page asked for with the touch controls.
  await page.goto(firstVisit.url + '?touch=1');
  await waitForTitle();
  assert.equal(await page.$eval('#touch', (e) => e.hidden), false);
  assert.deepEqual(failed, []);
});

// --- Rides: watched in place, shared as links ---

const rideNote = () => page.$eval('#ride-note', (e) => e.textContent);
const rideData = () => page.$eval('#ride', (e) => ({ ...e.dataset }));

// A page (perhaps one still loading) that has begun to play a ride from its address.
const sharedRideStarts = () => page.waitForFunction(
  () => /^Watching a shared ride/.test(document.getElementById('ride-note')?.textContent), { timeout: 30000 });

// The ride's end as the game reports it once it has been watched.
async function watched(timeout) {
  await page.waitForFunction(() => document.getElementById('ride')?.dataset.watchedScore !== undefined,
                             { timeout });
  const data = await rideData();
  return { score: Number(data.watchedScore), picture: data.watchedPicture };
}

// A link as the page makes it, made here with Node's own deflate.
const linkTo = (bytes) => browser.url + '#ride=' + deflateRawSync(bytes).toString('base64url');

// Opens a link of ours in a page loaded afresh: a query of its own each time,
// so that the address never differs from the last in its fragment alone.
let loads = 0;
const load = (url) => page.goto(url.replace('/#', `/?${++loads}#`));

// CRC-32 (IEEE) for resealing a changed ride, as a forger would.
function crc32(bytes) {
  let crc = ~0;
  for (const byte of bytes) {
    crc ^= byte;
    for (let k = 0; k < 8; k++) crc = (crc >>> 1) ^ (0xedb88320 & -(crc & 1));
  }
  return ~crc >>> 0;
}
function reseal(bytes) {
  const ride = Buffer.from(bytes);
  ride.writeUInt32LE(ride.length, 8);
  ride.writeUInt32LE(crc32(ride.subarray(16)), 12);
  return ride;
}

// Opens an address in a page of its own in the first browser (its server
// still runs); the earlier page stays behind.
async function openFresh(url) {
  page = await browser.newPage({ width: 1000, height: 600 });
  await watch(page);
  await page.goto(url);
}

let played;     // the ride played by keys: its recorded end, as the page read it
let shared;     // the link the page gave for it

test('a game that ends offers to watch its ride and to copy a link to it', async () => {
  await openFresh(browser.url);
  await waitForTitle();
  assert.equal(await page.$eval('#ride', (e) => e.hidden), true, 'nothing offered before a game');
  await tap('Space');
  await page.keyboard.down('ArrowUp');
  await sleep(1500);
  await tap('ArrowLeft');
  await tap('Space');  // a missile
  await sleep(1000);
  await page.keyboard.up('ArrowUp');
  await tap('Escape');
  await page.waitForFunction(() => !document.getElementById('ride').hidden, { timeout: 5000 });
  await waitForTitle();
  const data = await rideData();
  played = { score: Number(data.score), picture: data.picture };
  assert.ok(played.score > 0, `the bike went some way: ${played.score} points`);
  assert.match(played.picture, /^[0-9a-f]{16}$/);
  assert.equal(await rideNote(), `Your ride: ${played.score} points.`);
  const buttons = await page.$$eval('#ride button:not([hidden])', (all) => all.map((e) => e.textContent));
  assert.deepEqual(buttons, ['Watch this ride', 'Copy link']);
});

test('Copy link puts an address carrying the ride on the clipboard and beside the buttons', async () => {
  await page.browserContext().overridePermissions(new URL(browser.url).origin, ['clipboard-read', 'clipboard-sanitized-write']);
  await page.click('#ride-copy');
  await page.waitForFunction(() => /^Link copied/.test(document.getElementById('ride-note').textContent),
                             { timeout: 5000 });
  shared = await page.$eval('#ride-link', (e) => e.value);
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), shared);
  assert.ok(shared.startsWith(browser.url + '#ride='), shared);
  assert.match(shared.slice(shared.indexOf('#ride=') + 6), /^[A-Za-z0-9_-]+$/, 'base64url, no padding');
  console.log(`A ${played.score}-point ride of about 3 s: a link of ${shared.length} characters`);
});

test('Watch this ride plays it again on the canvas to the same score and last picture', async () => {
  const started = Date.now();
  await page.click('#ride-watch');
  assert.match(await rideNote(), /^Watching the ride/);
  await sleep(500);
  const sky = (await screen()).at(W / 2, 10).join();
  assert.ok(sky === SKY.join(), `the ride's day level on the canvas (sky ${sky})`);
  const end = await watched(20000);
  const seconds = (Date.now() - started) / 1000;
  assert.deepEqual(end, played);
  assert.ok(seconds > 2.5, `played at its recorded speed, not faster: ${seconds} s`);
  assert.match(await rideNote(), /as recorded/);
  await waitForTitle();  // the title again, its high score untouched by the ride watched
});

test('after watching, the game is the player\'s again, and so is its next ride', async () => {
  await tap('Space');
  await sleep(300);
  assert.equal((await screen()).at(W / 2, 10).join(), SKY.join(), 'a game has started');
  await page.click('#ride-watch');
  assert.equal(await rideNote(), 'This ride cannot be watched now: a game is being played: leave it first (Esc).');
  await tap('Escape');
  await page.waitForFunction(() => /^Your ride/.test(document.getElementById('ride-note').textContent),
                             { timeout: 5000 });
  await waitForTitle();
});

test('once the game has ended, Watch this ride plays the ride in the page loaded afresh', async () => {
  const data = await rideData();
  await tap('Escape');  // at the title: the game ends
  await page.waitForFunction(() => !document.getElementById('ended').hidden, { timeout: 5000 });
  await page.click('#ride-watch');
  await sharedRideStarts();
  assert.deepEqual(await watched(30000), { score: Number(data.score), picture: data.picture });
  await waitForTitle();
});

test('the copied link plays the same ride in a fresh page, then the game is the visitor\'s', async () => {
  await openFresh(shared);
  assert.equal(await page.evaluate(() => location.hash), '', 'the address lets go of the ride');
  await sharedRideStarts();
  assert.deepEqual(await watched(30000), played);
  await waitForTitle();
  await tap('Space');
  await sleep(300);
  assert.equal((await screen()).at(W / 2, 10).join(), SKY.join(), 'a game of the visitor\'s own');
  await tap('Escape');
  await waitForTitle();
});

test('rides recorded on the desktop play in the page to their recorded score and last picture', async () => {
  // Short ones: the second carries options (five riders, one life, ...),
  // which the page starts its game with.
  // The second is pasted into the address of the page the first left open:
  // the page loads afresh for it.
  for (const name of ['quit-early', 'tuned-one-life']) {
    const ride = readFileSync(join(source, 'tests/rides', name + '.twr'));
    if (name === 'quit-early') await load(linkTo(ride));
    else await page.goto(page.url().split('#')[0] + '#ride=' + deflateRawSync(ride).toString('base64url'));
    await sharedRideStarts();
    // Drawn at 16 bits a pixel there and 32 here: the hash keeps what both keep.
    const desktop = ride.readUInt32LE(24).toString(16).padStart(8, '0') + ride.readUInt32LE(20).toString(16).padStart(8, '0');
    assert.deepEqual(await watched(30000), { score: ride.readInt32LE(16), picture: desktop }, name);
    assert.equal(await rideNote(), `Ride watched: ${ride.readInt32LE(16)} points, as recorded. Fire starts your own game.`);
  }
});

test('a ride that ends on its score but another last picture says so', async () => {
  const ride = Buffer.from(readFileSync(join(source, 'tests/rides/quit-early.twr')));
  ride[20] ^= 1;  // the recorded hash, sealed again
  await load(linkTo(reseal(ride)));
  await sharedRideStarts();
  const end = await watched(30000);
  assert.equal(end.score, ride.readInt32LE(16));
  assert.equal(await rideNote(), `Ride watched: ${end.score} points, as recorded, but its last picture differs ` +
               'from the recorded one. Fire starts your own game.');
  await waitForTitle();
});

test('Escape while a ride plays stops watching: a fresh page', async () => {
  await load(linkTo(readFileSync(join(source, 'tests/rides/day-default.twr'))));
  await sharedRideStarts();
  await sleep(500);
  await Promise.all([page.waitForNavigation(), tap('Escape')]);
  await waitForTitle();
  assert.equal(await page.$eval('#ride', (e) => e.hidden), true, 'no ride on a plain page');
});

test('a damaged or foreign link says so, and the game starts as usual', async () => {
  const ride = reseal(readFileSync(join(source, 'tests/rides/quit-early.twr')));
  const flipped = Buffer.from(ride);
  flipped[flipped.length - 3] ^= 0x40;
  const link = linkTo(ride);
  const cases = [
    { name: 'not base64url', url: browser.url + '#ride=%%%not a ride', says: /does not hold a ride that can be read/ },
    { name: 'cut short', url: link.slice(0, link.length - 20), says: /does not hold a ride that can be read/ },
    { name: 'not a ride', url: linkTo(Buffer.from('Hello, world: no ride in here')), says: /cannot be played: not a ride\./ },
    { name: 'one byte changed', url: linkTo(flipped), says: /cannot be played: damaged: checksum does not match\./ },
    { name: 'another version', url: linkTo(reseal(Buffer.concat([ride.subarray(0, 6), Buffer.from([2, 0]), ride.subarray(8)]))),
      says: /cannot be played: a ride of version 2; this game reads version 1\./ },
    { name: 'help listing for options', url: linkTo(reseal(Buffer.concat([ride.subarray(0, 28), Buffer.from([7, 0]), Buffer.from('--help\0'), ride.subarray(30)]))),
      says: /cannot be played: damaged: its options ask for the help listing\./ },
  ];
  for (const c of cases) {
    await load(c.url);
    await page.waitForFunction(() => document.getElementById('ride-note')?.textContent, { timeout: 30000 });
    assert.match(await rideNote(), c.says, c.name);
    await waitForTitle();
    assert.equal(await page.$eval('#ride-watch', (e) => e.hidden), true, `${c.name}: nothing to watch`);
  }
});

test('a sound ride that stops fitting the game midway ends with a message and a fresh game offered', async () => {
  // Sealed properly, but with one look at the controls too many at its end.
  const ride = readFileSync(join(source, 'tests/rides/quit-early.twr'));
  await load(linkTo(reseal(Buffer.concat([ride, Buffer.from([0x81])]))));
  await page.waitForFunction(() => /^The ride stopped/.test(document.getElementById('ride-note').textContent),
                             { timeout: 30000 });
  assert.equal(await rideNote(), 'The ride stopped: the ride does not fit this game: it wanted the game\'s end ' +
               `and found the end of a look at the controls at byte ${ride.length}.`);
  await Promise.all([page.waitForNavigation(), page.click('#ride-play')]);
  await waitForTitle();
  assert.equal(await page.$eval('#ride', (e) => e.hidden), true, 'a plain page');
});

test('on a touch screen the panel shows over the picture between games, and EXIT stops watching', async () => {
  page = await browser.newPage(PHONE);
  await watch(page);
  await page.goto(browser.url + '?touch=1');
  await waitForTitle();
  const shown = () => page.$eval('#help', (e) => getComputedStyle(e).display !== 'none');
  assert.equal(await shown(), false, 'no help and no panel before a game');
  await touchTap('#fire');
  await sleep(2000);
  await touchTap('#exit');
  await page.waitForFunction(() => getComputedStyle(document.getElementById('help')).display !== 'none', { timeout: 5000 });
  const box = (selector) => page.$eval(selector, (e) => e.getBoundingClientRect().toJSON());
  const panel = await box('#ride');
  for (const control of ['#pad', '#fire', '#exit']) {
    const other = await box(control);
    const apart = panel.right <= other.left || other.right <= panel.left || panel.bottom <= other.top || other.bottom <= panel.top;
    assert.ok(apart, `the panel clears ${control}`);
  }
  await touchTap('#ride-watch');
  await page.waitForFunction(() => /^Watching/.test(document.getElementById('ride-note').textContent), { timeout: 5000 });
  assert.equal(await shown(), false, 'the panel steps aside while the ride plays');
  await sleep(500);
  await Promise.all([page.waitForNavigation(), touchTap('#exit')]);
  await waitForTitle();
  assert.equal(await page.$eval('#touch', (e) => e.hidden), false, 'still the touch page');
});

test('no errors in the browser console', () => {
  assert.deepEqual(problems, []);
});
