// The page as ./dev web-dist ships it: dist/thornwhirl-web.zip unpacked and
// served by a plain static server (Python's http.server, nothing of ours),
// played in headless Chromium to the title and into a game.
//   node web/dist.test.mjs [ZIP]
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { openBrowser } from './browser.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const zip = resolve(process.argv[2] || join(here, '..', 'dist', 'thornwhirl-web.zip'));
const SKY = [0, 255, 255];  // a day level's sky

let unpacked, server, browser, page, url;
const problems = [];

// Resolves with the port once the server says it is listening.
function startServer(folder) {
  server = spawn('/usr/bin/python3', ['-u', '-m', 'http.server', '0', '--bind', '127.0.0.1', '--directory', folder],
                 { stdio: ['ignore', 'pipe', 'pipe'] });
  return new Promise((resolvePort, reject) => {
    let said = '';
    server.stdout.on('data', (chunk) => {
      said += chunk;
      const port = /port (\d+)/.exec(said);
      if (port) resolvePort(Number(port[1]));
    });
    server.stderr.on('data', (chunk) => { said += chunk; });  // its log of requests, for a failure
    server.on('exit', (code) => reject(new Error(`http.server ended with ${code}: ${said}`)));
  });
}

before(async () => {
  unpacked = mkdtempSync(join(tmpdir(), 'thornwhirl-dist-'));
  execFileSync('unzip', ['-q', zip, '-d', unpacked]);
  url = `http://127.0.0.1:${await startServer(join(unpacked, 'thornwhirl-web'))}/`;
  browser = await openBrowser();
  page = await browser.browser.newPage();
  await page.setViewport({ width: 1000, height: 600 });
  page.on('console', (message) => { if (message.type() === 'error') problems.push(message.text()); });
  page.on('pageerror', (error) => problems.push(error.message));
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.kill();
  if (unpacked) rmSync(unpacked, { recursive: true, force: true });
});

test('the zip holds one folder of the page\'s files, its README and compressed icons', () => {
  assert.deepEqual(readdirSync(unpacked), ['thornwhirl-web']);
  const folder = join(unpacked, 'thornwhirl-web');
  const files = readdirSync(folder).sort();
  const page = readdirSync(join(here, 'page'), { withFileTypes: true }).filter((entry) => entry.isFile()).map((entry) => entry.name);
  const built = ['page.js', 'page.css', 'thornwhirl.js', 'thornwhirl.wasm', 'thornwhirl.data', 'icon-192.png', 'icon-512.png',
                 'README.txt'];
  assert.deepEqual(files, [...page, ...built].sort());
  assert.match(readFileSync(join(folder, 'README.txt'), 'utf8'), /https/);
  // Uncompressed, the 512-pixel icon alone was over a megabyte.
  for (const [icon, most] of [['icon-192.png', 20000], ['icon-512.png', 60000]])
    assert.ok(statSync(join(folder, icon)).size < most, `${icon}: ${statSync(join(folder, icon)).size} bytes`);
});

test('served by a plain static server, the page plays to the title and into a game', async () => {
  await page.goto(url);
  await page.waitForFunction(() => document.getElementById('loading').hidden, { timeout: 30000 });
  const canvasPixel = () => page.evaluate(() => {
    const canvas = document.getElementById('screen');
    return Array.from(canvas.getContext('2d').getImageData(160, 10, 1, 1).data.slice(0, 3));
  });
  // The title's text is drawn on black; a day level's sky fills the top.
  await page.waitForFunction(() => {
    const canvas = document.getElementById('screen');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    return data.some((value, i) => i % 4 !== 3 && value !== 0);
  }, { timeout: 30000 });
  assert.deepEqual(await canvasPixel(), [0, 0, 0], 'the title, on black');
  await page.keyboard.down('Space');
  await new Promise((done) => setTimeout(done, 100));  // several of the game's frames
  await page.keyboard.up('Space');
  await page.waitForFunction((sky) => {
    const data = document.getElementById('screen').getContext('2d').getImageData(160, 10, 1, 1).data;
    return data[0] === sky[0] && data[1] === sky[1] && data[2] === sky[2];
  }, { timeout: 10000 }, SKY);
  // Every file the page asks for is there: the icons and the offline worker too.
  const icons = await page.evaluate(async () => Promise.all(['icon-192.png', 'icon-512.png', 'manifest.webmanifest']
    .map(async (file) => (await fetch(file)).status)));
  assert.deepEqual(icons, [200, 200, 200]);
  assert.deepEqual(problems, []);
  // A page that failed to load a script never registers its worker: a bound
  // wait, so that shows as a failure and not as a hang.
  assert.ok(await page.evaluate(() => Promise.race([navigator.serviceWorker.ready.then(Boolean),
                                                     new Promise((done) => setTimeout(done, 30000, false))])),
            'the worker for offline play');
});
