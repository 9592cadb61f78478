// A first visit, in a browser with nothing stored: the page can be installed
// with its icons, a second visit fetches nothing, and after it plays offline.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { assertDayLevel, browser, page, screen, sleep, tap, useBrowser, waitForTitle } from './fixture.mjs';

useBrowser();

test('a first visit: the page can be added to a home screen, full screen and landscape', async () => {
  // This file's browser is a fresh one: nothing stored from other visits.
  await page.goto(browser.url);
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

test('a second visit is answered by the kept files: the server is asked for the worker alone', async () => {
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null, { timeout: 5000 });
  browser.served.length = 0;
  await page.reload();
  await waitForTitle();
  // The browser looks for a new build: the worker's own script, nothing else.
  assert.deepEqual(browser.served.filter((path) => path !== '/sw.js'), []);
});

test('offline after one visit: a reload still reaches the title and plays', async () => {
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null, { timeout: 5000 });
  browser.stopServer();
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
  await page.goto(browser.url + '?touch=1');
  await waitForTitle();
  assert.equal(await page.$eval('#touch', (e) => e.hidden), false);
  assert.deepEqual(failed, []);
});
