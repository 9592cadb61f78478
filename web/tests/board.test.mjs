// The board in the machine's own headless Chromium: a game played on the
// page a running thornwhirl-board serves (from the board's ticket),
// submitted, and seen with its rank; the board opened; a row's ride watched
// to its recorded score; a game in today's forest listed on the day's table.
// Names are shown as text.
//   THORNWHIRL_BOARD_URL=http://127.0.0.1:PORT/ node web/test.mjs build-web board
// (./dev board-test starts a board and runs it; without a board it is skipped).
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import puppeteer from 'puppeteer-core';

const url = process.env.THORNWHIRL_BOARD_URL;
const skip = url ? false : 'no board running (./dev board-test starts one)';
const NAME = '<i>Ann</i> & co';  // markup, which must show as it is
let browser, page, profile;
const problems = [];  // console errors and uncaught exceptions

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

const text = (selector) => page.$eval(selector, (e) => e.textContent);

before(async () => {
  if (skip) return;
  assert.ok(url && url.startsWith('http://127.0.0.1:'), 'the board\'s address on loopback');
  profile = mkdtempSync(join(tmpdir(), 'thornwhirl-chromium-'));
  browser = await puppeteer.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
           '--disable-background-networking', '--disable-component-update', '--disable-sync',
           `--user-data-dir=${profile}`],
  });
  page = await browser.newPage();
  await page.setViewport({ width: 1000, height: 600 });
  page.on('console', (message) => { if (message.type() === 'error') problems.push(message.text()); });
  page.on('pageerror', (error) => problems.push(error.message));
  await page.goto(url);
  await page.waitForFunction(() => document.getElementById('loading').hidden, { timeout: 60000 });
  await sleep(1000);  // the title, ready for a press
});

after(async () => {
  await browser?.close();
  if (profile) rmSync(profile, { recursive: true, force: true });
});

let played;  // the game's score, as its ride recorded it

test('the page served by a board offers the board', { skip }, async () => {
  await page.waitForFunction(() => !document.getElementById('board-open').hidden, { timeout: 10000 });
  assert.equal(await page.$eval('#board-submit', (e) => e.hidden), true, 'nothing to submit before a game');
});

// A short game from the title, left with Escape; gives its recorded score.
async function playAGame() {
  // Keys held until the page sees what they do: on a busy machine a short
  // tap can fall between two of the game's looks at the keys.
  await page.keyboard.down('Space');
  await page.waitForFunction(() => document.getElementById('ride').classList.contains('playing'),
                             { timeout: 30000 });
  await page.keyboard.up('Space');
  await page.keyboard.down('ArrowUp');
  await sleep(1500);
  await page.keyboard.up('ArrowUp');
  await page.keyboard.down('Escape');
  await page.waitForFunction(() => !document.getElementById('board-submit').hidden, { timeout: 30000 });
  await page.keyboard.up('Escape');
  return Number(await page.$eval('#ride', (e) => e.dataset.score));
}

test('a game submitted to the board is listed with its rank', { skip }, async () => {
  played = await playAGame();
  assert.ok(played > 0, `the bike went some way: ${played} points`);
  assert.equal(await text('#board-send'), 'Submit to the board');

  await page.click('#board-name', { clickCount: 3 });
  await page.type('#board-name', NAME);
  await page.click('#board-send');
  await page.waitForFunction(() => /^On the board|^Not listed|did not take/.test(
    document.getElementById('board-status').textContent), { timeout: 60000 });
  assert.equal(await text('#board-status'), `On the board: rank 1 with ${played} points.`);
  assert.match(await page.$eval('#board-forest', (e) => e.dataset.forest), /^[0-9]+$/, 'a ticket\'s game');
  assert.equal(await page.evaluate(() => localStorage.getItem('thornwhirl-board-name')), NAME, 'the name kept');
  // The keys typed went to the field, not to the game: it still shows its title.
  assert.equal(await page.$eval('#ride', (e) => e.dataset.score), String(played));
});

test('the board lists the ride, its name as text, and Watch plays it to its score', { skip }, async () => {
  await page.click('#board-open');
  await page.waitForFunction(() => document.querySelectorAll('#board-table tr[data-id]').length > 0,
                             { timeout: 10000 });
  const rows = await page.$$eval('#board-table tr[data-id]',
                                 (all) => all.map((tr) => Array.from(tr.cells, (td) => td.textContent)));
  assert.equal(rows.length, 1);
  assert.deepEqual(rows[0].slice(0, 3), ['1', NAME, String(played)]);
  assert.equal(await page.$$eval('#board-table i', (all) => all.length), 0, 'no markup from a name');

  await page.click('#board-table .board-watch');
  await page.waitForFunction(() => document.getElementById('ride').dataset.watchedScore !== undefined,
                             { timeout: 60000 });
  assert.equal(await page.$eval('#ride', (e) => e.dataset.watchedScore), String(played));
  assert.match(await text('#ride-note'), /as recorded/);
});

test('the next game on the page starts at a fresh ticket, and is ranked too', { skip }, async () => {
  const first = await (await fetch(new URL(`api/rides/${await page.$eval('#board-submit', (e) => e.dataset.id)}`,
                                           url))).json();
  // Placed at the title once the first game ended (the watching since drew nothing from it).
  await page.waitForFunction((used) => document.getElementById('board-forest').dataset.forest !== used,
                             { timeout: 10000 }, first.forest);
  const next = await page.$eval('#board-forest', (e) => e.dataset.forest);
  const score = await playAGame();
  await page.click('#board-send');
  await page.waitForFunction(() => /^On|^Among|^Not listed|did not take/.test(
    document.getElementById('board-status').textContent), { timeout: 60000 });
  assert.match(await text('#board-status'), new RegExp(`^On the board: rank [12] with ${score} points\\.$`));
  const ride = await (await fetch(new URL(`api/rides/${await page.$eval('#board-submit', (e) => e.dataset.id)}`,
                                          url))).json();
  assert.equal(ride.forest, next);
  assert.equal(ride.table, 'ranked');
});

test('a later visit has the name kept, once the title is up', { skip }, async () => {
  await page.reload();
  await page.waitForFunction(() => document.getElementById('loading').hidden, { timeout: 60000 });
  await page.waitForFunction((name) => document.getElementById('board-name').value === name,
                             { timeout: 10000 }, NAME);
});

test('Today\u2019s forest starts the game at the day\u2019s place; its ride goes to the day\u2019s table', { skip },
     async () => {
  const day = await (await fetch(new URL('api/day', url))).json();
  assert.match(day.forest, /^[0-9]+$/);
  await page.waitForFunction(() => !document.getElementById('board-today').hidden, { timeout: 10000 });
  await page.click('#board-today');
  await page.waitForFunction(() => location.hash === '#today' && document.getElementById('loading').hidden &&
                             !document.getElementById('board-forest').hidden, { timeout: 60000 });
  assert.equal(await page.$eval('#board-forest', (e) => e.dataset.forest), day.forest);
  assert.equal(await text('#board-today'), 'A ranked game');
  await sleep(1000);
  const score = await playAGame();
  await page.waitForFunction((name) => document.getElementById('board-name').value === name, {}, NAME);
  await page.click('#board-send');
  await page.waitForFunction(() => /^On|^Among|^Not listed|did not take/.test(
    document.getElementById('board-status').textContent), { timeout: 60000 });
  assert.equal(await text('#board-status'), `On today\u2019s forest (${day.date}): rank 1 with ${score} points.`);
  // The board replayed it from the day's place: the game's draws were that stream's.
  const id = await page.$eval('#board-submit', (e) => e.dataset.id);
  const ride = await (await fetch(new URL(`api/rides/${id}`, url))).json();
  assert.equal(ride.forest, day.forest);
  assert.equal(ride.table, day.date);
  await page.click('#board-open');
  await page.waitForFunction(() => document.querySelectorAll('#board-table tr[data-id]').length > 0,
                             { timeout: 10000 });
  assert.deepEqual(await page.$$eval('#board-table tr[data-id]', (all) => all.map((tr) => tr.dataset.id)), [id]);
  assert.equal(await page.$eval('#board-tables [aria-pressed="true"]', (e) => e.textContent), 'Today\u2019s forest');
});

test('no console errors', { skip }, () => {
  assert.deepEqual(problems, []);
});
