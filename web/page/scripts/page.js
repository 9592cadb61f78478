// The page around the game: the canvas' size, the loading indicator and the
// end of a game (the touch controls, gamepads, sound and offline play have
// files of their own). The game's platform layer calls Module.onGameShown
// once its first picture is up and Module.onGameOver when the player quits.
'use strict';

(function () {
  var canvas = document.getElementById('screen');
  var stage = document.getElementById('stage');
  var help = document.getElementById('help');
  var loading = document.getElementById('loading');
  var ended = document.getElementById('ended');
  var again = document.getElementById('again');
  var GAP = 24;      // between the game and the controls (page.css)
  var PADDING = 32;  // around both; 16 with the touch controls, which hide the help

  // The largest whole multiple of the game's pixels, counted in device
  // pixels so each game pixel is a crisp square, that fits beside the
  // controls (or above them, when the window is too narrow for both).
  function fit() {
    var ratio = window.devicePixelRatio || 1;
    var padding = document.body.classList.contains('touch') ? 16 : PADDING;
    var width = window.innerWidth - padding;
    var height = window.innerHeight - padding;
    if (help.offsetWidth && width - help.offsetWidth - GAP >= canvas.width) width -= help.offsetWidth + GAP;
    var scale = Math.floor(Math.min(width * ratio / canvas.width, height * ratio / canvas.height));
    if (scale < 1) scale = 1;
    stage.style.setProperty('--stage-width', canvas.width * scale / ratio + 'px');
    stage.style.setProperty('--stage-height', canvas.height * scale / ratio + 'px');
  }

  function playAgain() {
    window.location.reload();
  }

  function onGameOver() {
    window.Module.gameOver = true;  // nothing for the touch controls and pads to press now
    ended.hidden = false;
    again.focus();
    document.addEventListener('keydown', function (event) {
      if (event.key === 'Enter' || event.key === ' ') {
        event.preventDefault();
        playAgain();
      }
    });
  }

  again.addEventListener('click', playAgain);
  window.addEventListener('resize', fit);
  fit();
  window.focus();  // the game's keys work without a click first

  // Everything the game is made of is fetched at once (index.html preloads
  // it): the WebAssembly compiles as it streams in, and the game's script
  // (thornwhirl.js) runs once its sounds are in and the page's other scripts
  // have set their hooks, so that the parser never waits for it.
  function fetchEarly(file) {
    return fetch(file, { credentials: 'same-origin' }).then(function (response) {
      if (!response.ok) throw new Error(file + ': ' + response.status);
      return response;
    });
  }
  var wasm = fetchEarly('thornwhirl.wasm');
  var compiled = (WebAssembly.compileStreaming ? WebAssembly.compileStreaming(wasm) : Promise.reject())
    .catch(function () {  // served as another type than application/wasm
      return wasm.then(function (response) { return response.clone().arrayBuffer(); }).then(WebAssembly.compile);
    });
  var sounds = fetchEarly('thornwhirl.data').then(function (response) { return response.arrayBuffer(); });
  var parsed = new Promise(function (done) {
    if (document.readyState !== 'loading') done();
    else document.addEventListener('DOMContentLoaded', done);
  });
  var soundData = null;

  // The game's own lines (its standard output and error) are held until the
  // frame after its first one: logged as they come, each would hold up that
  // first picture (a console that is being watched, the developer tools,
  // makes every line cost a stack trace of the runtime's script).
  var held = [];
  function flushHeld() {
    var lines = held;
    held = null;
    lines.forEach(function (line) { line[0](line[1]); });
  }
  function holding(log) {
    return function (text) {
      if (!held) {
        log(text);
        return;
      }
      if (!held.length) requestAnimationFrame(function () { setTimeout(flushHeld); });
      held.push([log, text]);
    };
  }

  window.Module = {
    print: holding(console.log.bind(console)),
    printErr: holding(console.warn.bind(console)),
    canvas: canvas,
    instantiateWasm: function (imports, ready) {
      compiled.then(function (module) {
        return WebAssembly.instantiate(module, imports).then(function (instance) { ready(instance, module); });
      }).catch(function (error) {
        console.error('The game could not start: ' + error);
        window.Module.onAbort();
      });
      return {};  // the exports come later, through ready
    },
    // The sounds are decoded and played through the page's AudioContext,
    // not as <audio> elements.
    noAudioDecoding: true,
    // The runtime asks for its packed files (the sounds) as its script runs,
    // and has them then.
    getPreloadedPackage: function () {
      var data = soundData;
      soundData = null;
      return data;
    },
    onGameShown: function () {
      loading.hidden = true;
      fit();  // the game may have chosen another screen size
      // What can wait for the title (offline.js) starts after it.
      document.dispatchEvent(new Event('gameshown'));
    },
    onGameOver: onGameOver,
    onAbort: function () {
      loading.classList.add('failed');
      loading.textContent = 'The game could not start: see the browser console.';
    }
  };

  Promise.all([sounds, parsed]).then(function (ready) {
    soundData = ready[0];
    var script = document.createElement('script');
    script.src = 'thornwhirl.js';
    script.onerror = function () {
      console.error('The game could not start: thornwhirl.js did not load');
      window.Module.onAbort();
    };
    document.body.appendChild(script);
  }, function (error) {
    console.error('The game could not start: ' + error);
    window.Module.onAbort();
  });
})();
