// Offline play: the service worker (sw.js) keeps the game once the page has
// been visited. Browsers allow one only over https or on this machine
// (127.0.0.1, localhost); elsewhere the page simply needs the network.
// It is registered once the title is up: its first install fetches every
// file again, which would only slow the first visit down.
'use strict';

(function () {
  if (!('serviceWorker' in navigator) || !window.isSecureContext) return;
  var shown = false;
  // A new build's worker takes over the page as soon as it has kept every
  // file. Once the title is up the page has all of the old build it needs;
  // before, the rest of it could come from the new build: it loads again.
  // The address as it came, with a shared ride (ride.js takes it away).
  var kept = navigator.serviceWorker.controller !== null;
  var address = window.location.href;
  navigator.serviceWorker.addEventListener('controllerchange', function () {
    if (!kept || shown) return;
    history.replaceState(null, '', address);
    window.location.reload();
  });
  document.addEventListener('gameshown', function () {
    shown = true;
    requestAnimationFrame(function () {
      setTimeout(function () {
        navigator.serviceWorker.register('sw.js').catch(function (error) {
          console.warn('No offline play: ' + error);
        });
      }, 0);
    });
  });
})();
