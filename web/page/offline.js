// Offline play: the service worker (sw.js) keeps the game once the page has
// been visited. Browsers allow one only over https or on this machine
// (127.0.0.1, localhost); elsewhere the page simply needs the network.
// It is registered once the title is up: its first install fetches every
// file again, which would only slow the first visit down.
'use strict';

(function () {
  if (!('serviceWorker' in navigator) || !window.isSecureContext) return;
  document.addEventListener('gameshown', function () {
    requestAnimationFrame(function () {
      setTimeout(function () {
        navigator.serviceWorker.register('sw.js').catch(function (error) {
          console.warn('No offline play: ' + error);
        });
      }, 0);
    });
  });
})();
