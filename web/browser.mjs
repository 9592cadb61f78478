// The machine's own Chromium, headless, with a fresh profile and nothing
// fetched from outside, looking at the page served from 127.0.0.1.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import puppeteer from 'puppeteer-core';
import { serve } from './serve.mjs';

// The browser alone, for a page served by someone else: resolves with
// { browser, close() }.
export async function openBrowser() {
  const profile = mkdtempSync(join(tmpdir(), 'thornwhirl-chromium-'));
  const browser = await puppeteer.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
           '--disable-background-networking', '--disable-component-update', '--disable-sync',
           `--user-data-dir=${profile}`],
  });
  return {
    browser,
    async close() {
      await browser.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

// Resolves with { page, url, served, newPage(viewport), stopServer(), close() };
// the first page is 1000 x 600, served lists the paths the server has been
// asked for, newPage opens another in the same browser with the viewport
// given (e.g. a touch screen), and stopServer takes the network away from
// all of them. The page is served on the port PORT names, or on a free one.
export async function openPage(folder, port = Number(process.env.PORT || 0)) {
  const server = await serve(folder, port);
  const served = [];
  server.on('request', (request) => served.push(new URL(request.url, 'http://x').pathname));
  const { browser, close } = await openBrowser();
  const page = await browser.newPage();
  await page.setViewport({ width: 1000, height: 600 });
  return {
    page,
    url: `http://127.0.0.1:${server.address().port}/`,
    served,
    async newPage(viewport) {
      const another = await browser.newPage();
      await another.setViewport(viewport);
      return another;
    },
    stopServer() {
      server.close();
      server.closeAllConnections();
    },
    async close() {
      await close();
      server.close();
    },
  };
}
