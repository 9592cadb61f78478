// Rides: the last game's ride watched in place, shared as a link and opened
// in fresh pages; the desktop's rides played to their recorded ends, and
// damaged links refused with a message.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { deflateRawSync, inflateRawSync } from 'node:zlib';
import { PHONE, SKY, W, browser, newPage, page, screen, sleep, source, tap, touchTap, useBrowser,
         waitForTitle } from './fixture.mjs';

useBrowser();

const rideNote = () => page.$eval('#ride-note', (e) => e.textContent);
const rideData = () => page.$eval('#ride', (e) => ({ ...e.dataset }));

// A page (perhaps one still loading) that has begun to play a ride from its address.
const sharedRideStarts = () => page.waitForFunction(
  () => /^Watching a shared ride/.test(document.getElementById('ride-note')?.textContent), { timeout: 30000 });

// The ride's end as the game reports it once it has been watched.
async function watched(timeout) {
  await page.waitForFunction(() => document.getElementById('ride')?.dataset.watchedScore !== undefined,
                             { timeout });
  const data = await rideData();
  return { score: Number(data.watchedScore), picture: data.watchedPicture };
}

// A link as the page makes it, made here with Node's own deflate.
const linkTo = (bytes) => browser.url + '#ride=' + deflateRawSync(bytes).toString('base64url');

// Opens a link of ours in a page loaded afresh: a query of its own each time,
// so that the address never differs from the last in its fragment alone.
let loads = 0;
const load = (url) => page.goto(url.replace('/#', `/?${++loads}#`));

// CRC-32 (IEEE) for resealing a changed ride, as a forger would.
function crc32(bytes) {
  let crc = ~0;
  for (const byte of bytes) {
    crc ^= byte;
    for (let k = 0; k < 8; k++) crc = (crc >>> 1) ^ (0xedb88320 & -(crc & 1));
  }
  return ~crc >>> 0;
}
function reseal(bytes) {
  const ride = Buffer.from(bytes);
  ride.writeUInt32LE(ride.length, 8);
  ride.writeUInt32LE(crc32(ride.subarray(16)), 12);
  return ride;
}

// Opens an address in a page of its own; the earlier page stays behind.
async function openFresh(url) {
  await newPage({ width: 1000, height: 600 });
  await page.goto(url);
}

let played;     // the ride played by keys: its recorded end, as the page read it
let shared;     // the link the page gave for it

test('a game that ends offers to watch its ride and to copy a link to it', async () => {
  await openFresh(browser.url);
  await waitForTitle();
  assert.equal(await page.$eval('#ride', (e) => e.hidden), true, 'nothing offered before a game');
  await tap('Space');
  await page.keyboard.down('ArrowUp');
  await sleep(1500);
  await tap('ArrowLeft');
  await tap('Space');  // a missile
  await sleep(1000);
  await page.keyboard.up('ArrowUp');
  await tap('Escape');
  await page.waitForFunction(() => !document.getElementById('ride').hidden, { timeout: 5000 });
  await waitForTitle();
  const data = await rideData();
  played = { score: Number(data.score), picture: data.picture };
  assert.ok(played.score > 0, `the bike went some way: ${played.score} points`);
  assert.match(played.picture, /^[0-9a-f]{16}$/);
  assert.equal(await rideNote(), `Your ride: ${played.score} points.`);
  const buttons = await page.$$eval('#ride button:not([hidden])', (all) => all.map((e) => e.textContent));
  assert.deepEqual(buttons, ['Watch this ride', 'Copy link']);
});

test('Copy link puts an address carrying the ride on the clipboard and beside the buttons', async () => {
  await page.browserContext().overridePermissions(new URL(browser.url).origin, ['clipboard-read', 'clipboard-sanitized-write']);
  await page.click('#ride-copy');
  await page.waitForFunction(() => /^Link copied/.test(document.getElementById('ride-note').textContent),
                             { timeout: 5000 });
  shared = await page.$eval('#ride-link', (e) => e.value);
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), shared);
  assert.ok(shared.startsWith(browser.url + '#ride='), shared);
  assert.match(shared.slice(shared.indexOf('#ride=') + 6), /^[A-Za-z0-9_-]+$/, 'base64url, no padding');
  console.log(`A ${played.score}-point ride of about 3 s: a link of ${shared.length} characters`);
});

test('the page\'s first game draws what the desktop\'s first game draws, from draw 0', async () => {
  const ride = inflateRawSync(Buffer.from(shared.slice(shared.indexOf('#ride=') + 6), 'base64url'));
  assert.equal(ride.readUInt16LE(6), 2, 'a ride of version 2');
  assert.equal(ride.readBigUInt64LE(28), 0n, 'the page\'s first game begins at the stream\'s start');
  const draws = [];
  for (let at = 38 + ride.readUInt16LE(36); at < ride.length;) {
    const tag = ride[at];
    if (tag === 0x84) draws.push(ride.readUInt32LE(at + 1));
    at += tag === 0x80 || tag === 0x84 ? 5 : tag === 0x82 || tag === 0x83 ? 2 : 1;
  }
  // glibc's rand() unseeded, as the desktop, the handhelds and ARM draw.
  assert.deepEqual(draws.slice(0, 4), [1804289383, 846930886, 1681692777, 1714636915]);
});

test('Watch this ride plays it again on the canvas to the same score and last picture', async () => {
  const started = Date.now();
  await page.click('#ride-watch');
  assert.match(await rideNote(), /^Watching the ride/);
  await sleep(500);
  const sky = (await screen()).at(W / 2, 10).join();
  assert.ok(sky === SKY.join(), `the ride's day level on the canvas (sky ${sky})`);
  const end = await watched(20000);
  const seconds = (Date.now() - started) / 1000;
  assert.deepEqual(end, played);
  assert.ok(seconds > 2.5, `played at its recorded speed, not faster: ${seconds} s`);
  assert.match(await rideNote(), /as recorded/);
  await waitForTitle();  // the title again, its high score untouched by the ride watched
});

test('after watching, the game is the player\'s again, and so is its next ride', async () => {
  await tap('Space');
  await sleep(300);
  assert.equal((await screen()).at(W / 2, 10).join(), SKY.join(), 'a game has started');
  await page.click('#ride-watch');
  assert.equal(await rideNote(), 'This ride cannot be watched now: a game is being played: leave it first (Esc).');
  await tap('Escape');
  await page.waitForFunction(() => /^Your ride/.test(document.getElementById('ride-note').textContent),
                             { timeout: 5000 });
  await waitForTitle();
});

test('once the game has ended, Watch this ride plays the ride in the page loaded afresh', async () => {
  const data = await rideData();
  await tap('Escape');  // at the title: the game ends
  await page.waitForFunction(() => !document.getElementById('ended').hidden, { timeout: 5000 });
  await page.click('#ride-watch');
  await sharedRideStarts();
  assert.deepEqual(await watched(30000), { score: Number(data.score), picture: data.picture });
  await waitForTitle();
});

test('the copied link plays the same ride in a fresh page, then the game is the visitor\'s', async () => {
  await openFresh(shared);
  assert.equal(await page.evaluate(() => location.hash), '', 'the address lets go of the ride');
  await sharedRideStarts();
  assert.deepEqual(await watched(30000), played);
  await waitForTitle();
  await tap('Space');
  await sleep(300);
  assert.equal((await screen()).at(W / 2, 10).join(), SKY.join(), 'a game of the visitor\'s own');
  await tap('Escape');
  await waitForTitle();
});

test('rides recorded on the desktop play in the page to their recorded score and last picture', async () => {
  // Short ones: the second carries options (five riders, one life, ...),
  // which the page starts its game with.
  // The second is pasted into the address of the page the first left open:
  // the page loads afresh for it.
  for (const name of ['quit-early', 'tuned-one-life']) {
    const ride = readFileSync(join(source, 'tests/rides', name + '.twr'));
    if (name === 'quit-early') await load(linkTo(ride));
    else await page.goto(page.url().split('#')[0] + '#ride=' + deflateRawSync(ride).toString('base64url'));
    await sharedRideStarts();
    // Drawn at 16 bits a pixel there and 32 here: the hash keeps what both keep.
    const desktop = ride.readUInt32LE(24).toString(16).padStart(8, '0') + ride.readUInt32LE(20).toString(16).padStart(8, '0');
    assert.deepEqual(await watched(30000), { score: ride.readInt32LE(16), picture: desktop }, name);
    assert.equal(await rideNote(), `Ride watched: ${ride.readInt32LE(16)} points, as recorded. Fire starts your own game.`);
  }
});

test('a ride that ends on its score but another last picture says so', async () => {
  const ride = Buffer.from(readFileSync(join(source, 'tests/rides/quit-early.twr')));
  ride[20] ^= 1;  // the recorded hash, sealed again
  await load(linkTo(reseal(ride)));
  await sharedRideStarts();
  const end = await watched(30000);
  assert.equal(end.score, ride.readInt32LE(16));
  assert.equal(await rideNote(), `Ride watched: ${end.score} points, as recorded, but its last picture differs ` +
               'from the recorded one. Fire starts your own game.');
  await waitForTitle();
});

test('Escape while a ride plays stops watching: a fresh page', async () => {
  await load(linkTo(readFileSync(join(source, 'tests/rides/day-default.twr'))));
  await sharedRideStarts();
  await sleep(500);
  await Promise.all([page.waitForNavigation(), tap('Escape')]);
  await waitForTitle();
  assert.equal(await page.$eval('#ride', (e) => e.hidden), true, 'no ride on a plain page');
});

test('a damaged or foreign link says so, and the game starts as usual', async () => {
  const ride = reseal(readFileSync(join(source, 'tests/rides/quit-early.twr')));
  const flipped = Buffer.from(ride);
  flipped[flipped.length - 3] ^= 0x40;
  const link = linkTo(ride);
  const cases = [
    { name: 'not base64url', url: browser.url + '#ride=%%%not a ride', says: /does not hold a ride that can be read/ },
    { name: 'cut short', url: link.slice(0, link.length - 20), says: /does not hold a ride that can be read/ },
    { name: 'not a ride', url: linkTo(Buffer.from('Hello, world: no ride in here')), says: /cannot be played: not a ride\./ },
    { name: 'one byte changed', url: linkTo(flipped), says: /cannot be played: damaged: checksum does not match\./ },
    { name: 'another version', url: linkTo(reseal(Buffer.concat([ride.subarray(0, 6), Buffer.from([3, 0]), ride.subarray(8)]))),
      says: /cannot be played: a ride of version 3; this game reads versions 1 to 2\./ },
    { name: 'help listing for options', url: linkTo(reseal(Buffer.concat([ride.subarray(0, 28), Buffer.from([7, 0]), Buffer.from('--help\0'), ride.subarray(30)]))),
      says: /cannot be played: damaged: its options ask for the help listing\./ },
  ];
  for (const c of cases) {
    await load(c.url);
    await page.waitForFunction(() => document.getElementById('ride-note')?.textContent, { timeout: 30000 });
    assert.match(await rideNote(), c.says, c.name);
    await waitForTitle();
    assert.equal(await page.$eval('#ride-watch', (e) => e.hidden), true, `${c.name}: nothing to watch`);
  }
});

test('a sound ride that stops fitting the game midway ends with a message and a fresh game offered', async () => {
  // Sealed properly, but with one look at the controls too many at its end.
  const ride = readFileSync(join(source, 'tests/rides/quit-early.twr'));
  await load(linkTo(reseal(Buffer.concat([ride, Buffer.from([0x81])]))));
  await page.waitForFunction(() => /^The ride stopped/.test(document.getElementById('ride-note').textContent),
                             { timeout: 30000 });
  assert.equal(await rideNote(), 'The ride stopped: the ride does not fit this game: it wanted the game\'s end ' +
               `and found the end of a look at the controls at byte ${ride.length}.`);
  await Promise.all([page.waitForNavigation(), page.click('#ride-play')]);
  await waitForTitle();
  assert.equal(await page.$eval('#ride', (e) => e.hidden), true, 'a plain page');
});

test('on a touch screen the panel shows over the picture between games, and EXIT stops watching', async () => {
  await newPage(PHONE);
  await page.goto(browser.url + '?touch=1');
  await waitForTitle();
  const shown = () => page.$eval('#help', (e) => getComputedStyle(e).display !== 'none');
  assert.equal(await shown(), false, 'no help and no panel before a game');
  await touchTap('#fire');
  await sleep(2000);
  await touchTap('#exit');
  await page.waitForFunction(() => getComputedStyle(document.getElementById('help')).display !== 'none', { timeout: 5000 });
  const box = (selector) => page.$eval(selector, (e) => e.getBoundingClientRect().toJSON());
  const panel = await box('#ride');
  for (const control of ['#pad', '#fire', '#exit']) {
    const other = await box(control);
    const apart = panel.right <= other.left || other.right <= panel.left || panel.bottom <= other.top || other.bottom <= panel.top;
    assert.ok(apart, `the panel clears ${control}`);
  }
  await touchTap('#ride-watch');
  await page.waitForFunction(() => /^Watching/.test(document.getElementById('ride-note').textContent), { timeout: 5000 });
  assert.equal(await shown(), false, 'the panel steps aside while the ride plays');
  await sleep(500);
  // EXIT loads a fresh page as soon as the game reads it: the finger's lift
  // may go to a page already gone, which never answers it, so it is not
  // waited for.
  const navigated = page.waitForNavigation();
  touchTap('#exit').catch(() => {});
  await navigated;
  await waitForTitle();
  assert.equal(await page.$eval('#touch', (e) => e.hidden), false, 'still the touch page');
});
