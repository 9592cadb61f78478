// The game's stream of draws in the page: the same pinned draws as every
// other target (tests/forest_test.cpp holds the same table), glibc's unseeded
// rand(), where Emscripten's C library once gave another forest.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { browser, page, useBrowser, waitForTitle } from './fixture.mjs';

useBrowser();

const PINS = [
  [0n, 1804289383], [1n, 846930886], [2n, 1681692777], [30n, 1101513929], [31n, 1801979802],
  [34n, 1369133069], [343n, 1389867269], [1000000n, 771126689], [1n << 40n, 2109127829],
  [(1n << 62n) + 12345n, 1640964496],
];

test('the page draws the pinned values at every pinned position', async () => {
  await page.goto(browser.url);
  await waitForTitle();
  const halves = PINS.map(([position]) => [Number(position & 0xffffffffn), Number(position >> 32n)]);
  const drawn = await page.evaluate((all) => all.map(([low, high]) => window.Module._PLATWebForestDraw(low, high)),
                                    halves);
  assert.deepEqual(drawn, PINS.map(([, draw]) => draw));
});
