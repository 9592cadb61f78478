// The page's service worker: everything the game needs is kept in a cache
// when the page is first visited, so it loads and plays with the network off.
// The network comes first while it answers, so a new build is never mixed
// with an old one; the cache answers when it does not.
'use strict';

var CACHE = 'thornwhirl';
// Every file the page loads (and the home-screen icon). A file missing here
// is missing offline: web/test.mjs reloads the page offline to catch it.
var FILES = ['./', 'page.css', 'page.js', 'buttons.js', 'touch.js', 'gamepad.js', 'offline.js',
             'thornwhirl.js', 'thornwhirl.wasm', 'thornwhirl.data', 'manifest.webmanifest', 'icon-192.png'];

self.addEventListener('install', function (event) {
  event.waitUntil(caches.open(CACHE).then(function (cache) {
    // Past the browser's own cache: what is stored is what the server has now.
    return cache.addAll(FILES.map(function (file) { return new Request(file, { cache: 'reload' }); }));
  }).then(function () { return self.skipWaiting(); }));
});

self.addEventListener('activate', function (event) {
  event.waitUntil(self.clients.claim());
});

self.addEventListener('fetch', function (event) {
  var request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(fetch(request).then(function (response) {
    if (response.ok) {
      var copy = response.clone();
      // Under the address without its query, so ?touch=1 finds the page offline too.
      var key = request.mode === 'navigate' ? new URL('./', self.location).href : request;
      event.waitUntil(caches.open(CACHE).then(function (cache) { return cache.put(key, copy); }));
    }
    return response;
  }, function (failure) {
    return caches.match(request, { ignoreSearch: request.mode === 'navigate' }).then(function (cached) {
      if (cached) return cached;
      if (request.mode === 'navigate') return caches.match('./');
      throw failure;
    });
  }));
});
