// A new build on the server, after a visit that kept the old one: the next
// visit is still the old build, whole, while the new one is kept; the visit
// after is the new build, whole. The served folder is a copy of the build,
// which the test changes and stamps as the build does (cmake/webstamp.cmake).
import { after, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { browser, folder, page, source, useBrowser, waitForTitle } from './fixture.mjs';

const copy = mkdtempSync(join(tmpdir(), 'thornwhirl-build-'));
for (const name of readdirSync(folder)) {
  if (statSync(join(folder, name)).isFile()) copyFileSync(join(folder, name), join(copy, name));
}
after(() => rmSync(copy, { recursive: true, force: true }));

useBrowser(null, copy);

const stamp = () => /var BUILD = '([0-9a-f]+)'/.exec(readFileSync(join(copy, 'sw.js'), 'utf8'))[1];

// What the page in the browser has: its heading and the caches it keeps.
const seen = () => page.evaluate(async () => ({ heading: document.querySelector('h1').textContent,
                                                caches: await caches.keys() }));

// Waits until the browser keeps the one cache given.
async function keeps(name) {
  for (let tries = 0; tries < 100; tries++) {
    if ((await seen()).caches.join() === name) return;
    await new Promise((done) => setTimeout(done, 100));
  }
  assert.fail(`the caches are ${(await seen()).caches.join()}, not ${name} alone`);
}

test('a new build replaces the kept one on the visit after it is found, never mixed with it', async () => {
  const old = stamp();
  await page.goto(browser.url);
  await waitForTitle();
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null, { timeout: 10000 });
  await keeps(`thornwhirl-${old}`);
  // The new build: another heading in the page, and its worker stamped anew.
  const index = join(copy, 'index.html');
  writeFileSync(index, readFileSync(index, 'utf8').replace('<h1>Thornwhirl 3D</h1>', '<h1>Thornwhirl 3D, rebuilt</h1>'));
  execFileSync('cmake', [`-DFOLDER=${copy}`, `-DSOURCE=${join(source, 'web/page/sw.js')}`, '-P',
                         join(source, 'cmake/webstamp.cmake')]);
  assert.notEqual(stamp(), old, 'a changed file changes the stamp');
  // Answered by the kept build, which the new one replaces once it is whole.
  await page.reload();
  await waitForTitle();
  assert.equal((await seen()).heading, 'Thornwhirl 3D');
  await keeps(`thornwhirl-${stamp()}`);
  await page.reload();
  await waitForTitle();
  assert.equal((await seen()).heading, 'Thornwhirl 3D, rebuilt');
});
