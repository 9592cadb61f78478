// The page's service worker: everything the game needs is kept in a cache
// when the page is first visited, so it loads and plays with the network off.
// The network comes first while it answers, so a new build is never mixed
// with an old one; the cache answers when it does not.
'use strict';

var CACHE = 'thornwhirl';
// Every file the page loads. A file missing here is missing offline:
// web/test.mjs reloads the page offline to catch it.
var FILES = ['./', 'page.css', 'page.js', 'sound.js', 'buttons.js', 'touch.js', 'padmeaning.js', 'gamepad.js',
             'offline.js', 'ride.css', 'ride.js', 'board.js', 'thornwhirl.js', 'thornwhirl.wasm', 'thornwhirl.data',
             'manifest.webmanifest'];
// Kept too where the build has it (it paints the icons only with the host's
// iconshot), but the game goes offline without it.
var ICON = 'icon-192.png';

// Past the browser's own cache: what is stored is what the server has now.
function fresh(file) {
  return new Request(file, { cache: 'reload' });
}

self.addEventListener('install', function (event) {
  event.waitUntil(caches.open(CACHE).then(function (cache) {
    return Promise.all([cache.addAll(FILES.map(fresh)), cache.add(fresh(ICON)).catch(function () {})]);
  }).then(function () { return self.skipWaiting(); }));
});

self.addEventListener('activate', function (event) {
  event.waitUntil(self.clients.claim());
});

self.addEventListener('fetch', function (event) {
  var request = event.request;
  var url = new URL(request.url);
  if (request.method !== 'GET' || url.origin !== self.location.origin) return;
  // The board's answers (board.js) change by the second: never kept.
  if (url.pathname.startsWith(new URL('api/', self.location).pathname)) return;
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
