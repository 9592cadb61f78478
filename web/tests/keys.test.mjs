// A game played at the keyboard: Space starts a day level, the arrows steer,
// firing sounds through the page's audio context, a hidden page stops the
// game, and Escape leaves it and ends with the page's message.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { BARS, DIGIT, GROUND, SCORE_X, SCORE_Y, assertDayLevel, browser, page, region, screen, sleep, tap,
         useBrowser, waitForTitle, wavSeconds } from './fixture.mjs';

useBrowser(async () => {
  await page.goto(browser.url);
  await waitForTitle();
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

// Down and up in one go, as a pad mapper sends a key: held until read.
test('a key let go at once still counts: Escape leaves the level, Space starts the next', async () => {
  await page.keyboard.press('Escape');
  await waitForTitle();
  await page.keyboard.press('Space');
  await sleep(300);
  assertDayLevel(await screen());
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
