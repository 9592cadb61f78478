// The pictures of the page in docs/browser.md: a day level a moment into the ride, in a
// desktop window, or with "touch" on a phone held sideways with a thumb on
// the pad's right and another on FIRE.
//   node web/shot.mjs BUILD_FOLDER PICTURE.png [touch]
// PORT=... serves the page on that port instead of a free one.
import { openPage } from './browser.mjs';

const [folder, picture, kind] = process.argv.slice(2);
const browser = await openPage(folder);
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

async function desktop(page) {
  await page.goto(browser.url);
  await page.waitForFunction(() => document.getElementById('loading').hidden, { timeout: 30000 });
  await page.keyboard.press('Space');
  await page.keyboard.down('ArrowUp');  // under way, so the forest comes closer
  await sleep(150);
  await page.keyboard.up('ArrowUp');
  await sleep(1000);
  await page.keyboard.press('Space');  // and a missile on its way
  await sleep(150);
  await page.screenshot({ path: picture });
}

async function touch(page) {
  await page.goto(browser.url);
  await page.waitForFunction(() => document.getElementById('loading').hidden, { timeout: 30000 });
  const spot = (selector, fx, fy) => page.$eval(selector, (e, fx, fy) => {
    const box = e.getBoundingClientRect();
    return [box.left + box.width * fx, box.top + box.height * fy];
  }, fx, fy);
  const hold = async (selector, fx = 0.5, fy = 0.5) => page.touchscreen.touchStart(...await spot(selector, fx, fy));
  await (await hold('#fire')).end();
  await sleep(200);
  const up = await hold('#pad', 1 / 2, 1 / 6);
  await sleep(150);
  await up.end();
  await sleep(900);
  const right = await hold('#pad', 5 / 6, 1 / 2);
  await sleep(150);
  const fire = await hold('#fire');
  await sleep(150);
  await page.screenshot({ path: picture });
  await fire.end();
  await right.end();
}

if (kind === 'touch') {
  await touch(await browser.newPage({ width: 800, height: 380, deviceScaleFactor: 2, isMobile: true, hasTouch: true }));
} else {
  await desktop(browser.page);
}
await browser.close();
