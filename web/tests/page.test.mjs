// The page as it loads in a desktop browser: the title soon and as the
// desktop draws it, crisp at a whole multiple of its size, and the controls
// listed for a keyboard and a gamepad.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { H, W, browser, firstPictureMedians, firstPictureMs, page, titleMismatches, useBrowser } from './fixture.mjs';

useBrowser();

test('the title shows after a loading indicator, and the game\'s start-up lines after the title', async (t) => {
  await page.evaluateOnNewDocument(() => {
    window.logged = [];
    const log = console.log;
    console.log = function (...args) {
      window.logged.push({ text: args.join(' '), at: performance.now() });
      return log.apply(this, args);
    };
  });
  // The first picture the game shows is its title.
  const shownAt = await firstPictureMs(page, browser.url);
  t.diagnostic(`title shown ${Math.round(shownAt)} ms after the page started loading`);
  assert.equal(await page.evaluate(() => window.loadingAtStart), true, 'a loading indicator at first');
  await page.waitForFunction(() => document.getElementById('loading').hidden, { timeout: 5000 });
  // Every line the game prints as it starts, in its order, but none before
  // the title is up.
  await page.waitForFunction(() => window.logged.length >= 4, { timeout: 5000 });
  const logged = await page.evaluate(() => window.logged);
  assert.deepEqual(logged.map((line) => line.text.replace(/\d+/, 'N')),
                   ['Creating N different size trees.', 'Creating the player sprites.',
                    'Creating enemy and missile sprites.', 'Creating digit graphics.']);
  for (const line of logged) assert.ok(line.at >= shownAt, `"${line.text}" at ${line.at} ms, the title at ${shownAt} ms`);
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
    ['Faster', ['D-pad ↑', 'stick ↑', 'Y (top)']], ['Slower', ['D-pad ↓', 'stick ↓', 'X (left)']],
    ['Fire, start a game', ['A (bottom)', 'B (right)', 'Start']], ['Leave; at the title, quit', ['Back / Select']]]) {
    for (const control of controls) assert.ok(row(action).includes(control), `${action}: ${control} in "${row(action)}"`);
  }
});

// A figure, not a limit: it moves with the machine's load.
test('the time to the first picture, on a first and a second visit', async (t) => {
  // The game on this file's own page would share the machine with the
  // browsers measured; it is the last test here.
  await page.goto('about:blank');
  const runs = 5;
  const { first, second } = await firstPictureMedians(runs);
  t.diagnostic(`first picture, median of ${runs}: first visit ${Math.round(first)} ms, ` +
               `second visit ${Math.round(second)} ms`);
});
