// A phone on its side: thumb-sized controls over a page that holds still, the
// pad's directions and diagonals, FIRE and EXIT.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { BARS, PHONE, W, assertDayLevel, browser, newPage, page, region, screen, sleep, spot, touchTap,
         useBrowser, waitForTitle, wavSeconds } from './fixture.mjs';

useBrowser();

// The pad's lit directions and the console buttons the page holds, by name.
const padState = () => page.evaluate(() => ({
  lit: Array.from(document.querySelectorAll('#pad span.on'), (e) => e.dataset.button).sort(),
  held: ['DOWN', 'LEFT', 'RIGHT', 'UP'].filter((name) => window.ConsoleButtons.isHeld(window.ButtonNumber[name])),
}));

test('a touch screen gets thumb-sized controls over a page that holds still', async () => {
  await newPage(PHONE);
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
  const expected = [['RIGHT'], ['RIGHT', 'UP'], ['UP'], [], ['LEFT'], []];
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

// A tap shorter than the game's look at the controls still counts.
test('touch: quick taps count: 0, 30 and 60 ms on FIRE start a game, 30 ms on EXIT leaves it', async () => {
  for (const ms of [0, 30, 60]) {
    await touchTap('#fire', ms);
    await sleep(300);
    assertDayLevel(await screen());
    await touchTap('#exit', 30);
    await waitForTitle();
  }
});
