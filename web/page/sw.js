// The page's service worker: everything the game needs is kept in a cache
// when the page is first visited, so it loads and plays with the network off.
// Each build's files are kept under a cache of their own, named by a hash
// of them that the build writes below: the cache answers first, so a visit
// after the first fetches nothing, and a new build (a new sw.js) is kept
// whole beside the old one before it replaces it, so the two never mix.
'use strict';

var BUILD = '@THORNWHIRL_BUILD@';
var CACHE = 'thornwhirl-' + BUILD;
// Every file the page loads. A file missing here is missing offline:
// web/test.mjs reloads the page offline to catch it.
var FILES = ['./', 'page.css', 'page.js', 'thornwhirl.js', 'thornwhirl.wasm', 'thornwhirl.data',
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

// The build before goes once this one is whole (a page still loading from it
// reloads: offline.js).
self.addEventListener('activate', function (event) {
  event.waitUntil(caches.keys().then(function (names) {
    return Promise.all(names.filter(function (name) {
      return (name === 'thornwhirl' || name.startsWith('thornwhirl-')) && name !== CACHE;
    }).map(function (name) { return caches.delete(name); }));
  }).then(function () { return self.clients.claim(); }));
});

self.addEventListener('fetch', function (event) {
  var request = event.request;
  var url = new URL(request.url);
  if (request.method !== 'GET' || url.origin !== self.location.origin) return;
  // The board's answers (board.js) change by the second: never kept.
  if (url.pathname.startsWith(new URL('api/', self.location).pathname)) return;
  // The page under the address without its query, so ?touch=1 finds it too.
  var page = new URL('./', self.location);
  var navigate = request.mode === 'navigate';
  if (navigate && url.pathname !== page.pathname && url.pathname !== page.pathname + 'index.html') return;
  var key = navigate ? page.href : request;
  event.respondWith(caches.open(CACHE).then(function (cache) {
    return cache.match(key).then(function (cached) {
      if (cached) return cached;
      // Not one of the build's files (the larger icon): kept once fetched.
      return fetch(request).then(function (response) {
        if (response.ok && !navigate) {
          var copy = response.clone();
          event.waitUntil(cache.put(request, copy));
        }
        return response;
      });
    });
  }));
});
