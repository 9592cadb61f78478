// Rides on the page. When a game ends, "Watch this ride" plays it again on
// the canvas and "Copy link" gives an address that carries it; whoever opens
// that address watches the ride, then the game is theirs. The ride travels in
// the address' fragment (#ride=...), deflated and in base64url, so it never
// reaches a server. The game's platform layer calls Module.onRideEnded,
// onRideLost, onRideWatched and onRideFailed, and plays what this page hands
// to Module._PLATWebWatch.
'use strict';

(function () {
  var Module = window.Module;
  var PREFIX = '#ride=';
  var MAX_BYTES = 4 * 1024 * 1024;  // the longest ride the game keeps

  var panel = document.createElement('section');
  panel.id = 'ride';
  panel.hidden = true;
  panel.innerHTML =
    '<p id="ride-note" role="status"></p>' +
    '<button id="ride-watch" type="button">Watch this ride</button> ' +
    '<button id="ride-copy" type="button">Copy link</button> ' +
    '<button id="ride-play" type="button" hidden>Play</button>' +
    '<input id="ride-link" type="text" readonly hidden aria-label="Link to this ride">';
  var help = document.getElementById('help');
  help.insertBefore(panel, help.querySelector('h1').nextSibling);
  var note = document.getElementById('ride-note');
  var watchButton = document.getElementById('ride-watch');
  var copyButton = document.getElementById('ride-copy');
  var playButton = document.getElementById('ride-play');
  var linkField = document.getElementById('ride-link');

  var ride = null;  // the ride on offer
  var watching = false;
  var gameOptions = [];  // what the game on this page was started with

  function say(text) {
    panel.hidden = false;
    note.textContent = text;
  }

  function offer(bytes) {
    ride = bytes;
    watchButton.hidden = copyButton.hidden = !bytes;
    linkField.hidden = true;
  }

  // The ride's own header: final score and last picture (see include/ride.h).
  function recorded(bytes) {
    var view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    var hex = function (n) { return n.toString(16).padStart(8, '0'); };
    return { score: view.getInt32(16, true), picture: hex(view.getUint32(24, true)) + hex(view.getUint32(20, true)) };
  }

  // The ride's options: zero-ended strings after the header, which version 2
  // makes 8 bytes longer (the game's place in the stream of draws).
  function options(bytes) {
    var at = (bytes[6] | bytes[7] << 8) === 1 ? 28 : 36;
    var length = bytes[at] | bytes[at + 1] << 8;
    var text = new TextDecoder().decode(bytes.subarray(at + 2, at + 2 + length));
    return text ? text.slice(0, -1).split('\0') : [];
  }

  function base64url(bytes) {
    var binary = '';
    for (var i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
  }

  function unbase64url(text) {
    if (!/^[A-Za-z0-9_-]*$/.test(text)) throw new Error('not base64url');
    var binary = atob(text.replace(/-/g, '+').replace(/_/g, '/'));
    var bytes = new Uint8Array(binary.length);
    for (var i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
    return bytes;
  }

  async function deflate(bytes) {
    var stream = new Blob([bytes]).stream().pipeThrough(new CompressionStream('deflate-raw'));
    return new Uint8Array(await new Response(stream).arrayBuffer());
  }

  // Stops at the longest ride rather than inflating a link without end.
  async function inflate(bytes) {
    var reader = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('deflate-raw')).getReader();
    var chunks = [], total = 0;
    for (;;) {
      var part = await reader.read();
      if (part.done) break;
      total += part.value.length;
      if (total > MAX_BYTES) {
        reader.cancel();
        throw new Error('too long');
      }
      chunks.push(part.value);
    }
    var out = new Uint8Array(total), at = 0;
    chunks.forEach(function (chunk) { out.set(chunk, at); at += chunk.length; });
    return out;
  }

  // Gives the game a ride to play at its next look at the controls; null
  // when it will, else why not.
  function hand(bytes) {
    var at = Module._malloc(bytes.length);
    if (!at) return 'too long to play here';
    Module.HEAPU8.set(bytes, at);
    var refusal = Module._PLATWebWatch(at, bytes.length);
    return refusal ? Module.UTF8ToString(refusal) : null;
  }

  // The ride's own address.
  async function linkTo(bytes) {
    return location.origin + location.pathname + location.search + PREFIX + base64url(await deflate(bytes));
  }

  async function watch() {
    // No game left on this page to play it, or one started with other
    // options: a fresh page, as a link does.
    if (Module.gameOver || options(ride).join('\0') !== gameOptions.join('\0')) {
      location.assign(await linkTo(ride));
      return;
    }
    var refusal = hand(ride);
    if (refusal) {
      say('This ride cannot be watched now: ' + refusal + '.');
      return;
    }
    watching = true;
    playing(true);
    say('Watching the ride… Esc stops watching.');
  }

  async function copyLink() {
    var url = await linkTo(ride);
    linkField.value = url;
    linkField.hidden = false;
    linkField.select();
    try {
      await navigator.clipboard.writeText(url);
      say('Link copied: whoever opens it watches this ride.');
    } catch (e) {
      say('Copy the link below: whoever opens it watches this ride.');
    }
  }

  // A fresh page with no ride in its address.
  function playFresh() {
    if (location.hash) location.replace(location.pathname + location.search);
    else location.reload();
  }

  // A click leaves the keyboard to the game: Space is also its fire button.
  function button(element, action) {
    element.addEventListener('click', function () {
      element.blur();
      action();
    });
  }
  offer(null);
  button(watchButton, watch);
  button(copyButton, copyLink);
  button(playButton, playFresh);

  // A ride's link pasted into this page's address: only the fragment
  // changes, so the page loads afresh itself to play it.
  window.addEventListener('hashchange', function () {
    if (location.hash.startsWith(PREFIX)) location.reload();
  });

  // SELECT while a ride plays: Escape, EXIT, a pad's Back.
  Module.onRideStop = function () {
    if (watching) playFresh();
  };

  // While a game or a ride plays the panel steps aside on a touch screen,
  // where it lies over the picture (ride.css).
  function playing(on) {
    panel.classList.toggle('playing', on);
  }
  Module.onRideBegun = function () {
    playing(true);
  };

  // Another part of the page (board.js) offers a ride to watch and plays it.
  Module.watchRide = function (bytes) {
    offer(bytes);
    return watch();
  };

  Module.onRideEnded = function (bytes) {
    playing(false);
    offer(bytes);
    var end = recorded(bytes);
    panel.dataset.score = end.score;
    panel.dataset.picture = end.picture;
    say('Your ride: ' + end.score + ' points.');
  };

  Module.onRideLost = function (reason) {
    playing(false);
    offer(null);
    say('This game was not recorded: ' + reason + '.');
  };

  Module.onRideWatched = function (score, picture) {
    playing(false);
    watching = false;
    panel.dataset.watchedScore = score;
    panel.dataset.watchedPicture = picture;
    var end = recorded(ride);
    if (score === end.score && picture === end.picture) {
      say('Ride watched: ' + score + ' points, as recorded. Fire starts your own game.');
    } else if (score === end.score) {
      say('Ride watched: ' + score + ' points, as recorded, but its last picture differs from the recorded one. ' +
          'Fire starts your own game.');
    } else {
      say('This ride played differently here: ' + score + ' points where ' + end.score + ' were recorded.');
    }
  };

  Module.onRideFailed = function (reason) {
    playing(false);
    watching = false;
    offer(null);
    playButton.hidden = false;
    say('The ride stopped: ' + reason + '.');
  };

  // Opened through a link: the game starts with the ride's options and plays
  // the ride first. The address loses its ride, so that reloading the page
  // gives an ordinary game.
  if (location.hash.startsWith(PREFIX)) {
    var link = location.hash.slice(PREFIX.length);
    history.replaceState(null, '', location.pathname + location.search);
    var taken = Promise.resolve().then(function () { return inflate(unbase64url(link)); })
      .catch(function () { return null; });
    Module.noInitialRun = true;
    Module.onRuntimeInitialized = function () {
      taken.then(function (bytes) {
        if (!bytes) {
          say('This link does not hold a ride that can be read: it may have been cut short or changed.');
          Module.callMain([]);
          return;
        }
        var refusal = hand(bytes);
        if (refusal) {
          say('The ride in this link cannot be played: ' + refusal + '.');
          Module.callMain([]);
          return;
        }
        offer(bytes);
        watching = true;
        playing(true);
        say('Watching a shared ride… Esc stops watching.');
        gameOptions = options(bytes);
        Module.callMain(gameOptions);
      });
    };
  }
})();
