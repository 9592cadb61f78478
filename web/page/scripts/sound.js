// The game's AudioContext, made when the player first presses something. In
// a browser that has played no sound yet, making one stops the page's thread
// until the browser's audio service has started: most of a second, which
// would come before the title. The game makes its context at start-up but
// only decodes its sounds into it until the first press (before which no
// sound may play), so until then it holds a stand-in: its decodes wait for
// the real context, and anything else makes it at once.
// The browser's SDL wakes the sound on a key press, click or touch start;
// browsers count a finger lifting, not a touch starting, so the page wakes
// it then too.
'use strict';

(function () {
  var Native = window.AudioContext;
  if (!Native) return;

  // Starts the audio service without waiting for it, once the title is up:
  // long before a player's first press, and not competing with the game's
  // start for the processor (it starts the browser's capture service too).
  document.addEventListener('gameshown', function () {
    if (navigator.mediaDevices && navigator.mediaDevices.enumerateDevices) {
      navigator.mediaDevices.enumerateDevices().catch(function () {});
    }
  }, { once: true });

  var real = null;
  var decodes = [];  // sounds handed over before the context was made

  function open() {
    if (!real) {
      real = new Native();
      decodes.splice(0).forEach(function (decode) { decode(); });
    }
    return real;
  }

  function laterDecode() {
    var args = arguments;
    return new Promise(function (done, fail) {
      decodes.push(function () { real.decodeAudioData.apply(real, args).then(done, fail); });
    });
  }

  var standIn = new Proxy({}, {
    get: function (_, name) {
      if (!real && name === 'state') return 'suspended';
      if (!real && name === 'decodeAudioData') return laterDecode;
      var value = open()[name];
      return typeof value === 'function' ? value.bind(real) : value;
    },
    set: function (_, name, value) {
      open()[name] = value;
      return true;
    }
  });

  // The game asks for one context: it gets the stand-in, and the page's
  // AudioContext is the browser's own again.
  window.AudioContext = function () {
    window.AudioContext = Native;
    return standIn;
  };
  window.AudioContext.prototype = Native.prototype;

  document.addEventListener('pointerup', function () {
    if (standIn.state === 'suspended') standIn.resume();
  });
})();
