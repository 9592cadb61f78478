// The README's picture of the page: a day level a moment into the ride.
//   node web/shot.mjs BUILD_FOLDER PICTURE.png
import { openPage } from './browser.mjs';

const [folder, picture] = process.argv.slice(2);
const browser = await openPage(folder);
const { page } = browser;
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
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
await browser.close();
