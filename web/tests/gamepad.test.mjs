// A gamepad in the standard layout pressing the console's buttons.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { BARS, assertDayLevel, browser, newPage, page, region, screen, sleep, useBrowser,
         waitForTitle } from './fixture.mjs';

useBrowser();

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

// Back to the title and A for a new level: there the forest is still far
// from the handlebars, however slowly a busy machine lets the test look.
async function newLevel() {
  await padTap(8);
  await waitForTitle();
  await padTap(0);
  await sleep(300);
}

test('gamepad: the bottom face button at the title starts a day level', async () => {
  await newPage({ width: 1000, height: 600 });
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
    await newLevel();
    await page.keyboard.down(key);
    await sleep(200);
    pose[lean] = region(await screen(), BARS);
    await page.keyboard.up(key);
    await sleep(200);
  }
  // In the browser's own numbering d-pad left (14) would be the console's X,
  // which slows down; d-pad up and down (12, 13) and Y (3) would be its A,
  // B and button 3, which steer.
  const cases = [
    ['d-pad left', { buttons: [14] }, 'left'], ['d-pad right', { buttons: [15] }, 'right'],
    ['stick left', { axes: [-1, 0] }, 'left'], ['stick right', { axes: [0.9, 0.3] }, 'right'],
    ['LB (the console\'s L)', { buttons: [4] }, 'left'], ['RT (the console\'s R)', { buttons: [7] }, 'right'],
    ['stick a little right', { axes: [0.3, 0] }, 'straight'], ['d-pad down', { buttons: [13] }, 'straight'],
    ['d-pad up', { buttons: [12] }, 'straight'], ['Y (the console\'s Y)', { buttons: [3] }, 'straight'],
  ];
  for (const [name, hold, lean] of cases) {
    await newLevel();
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

// The page reads pads once a frame: a press seen by one read still counts.
test('gamepad: A held for one frame starts a game', async () => {
  await page.evaluate(() => new Promise((done) => {
    window.testPad.buttons = window.testPad.buttons.map((_, i) => i === 0);
    requestAnimationFrame(() => {  // after the page's own look at the pads
      window.testPad.buttons = window.testPad.buttons.map(() => false);
      done();
    });
  }));
  await sleep(300);
  assertDayLevel(await screen());
});
