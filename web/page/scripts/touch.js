// Touch controls drawn over the page for devices without keys: a pad for the
// four directions (a finger in a corner holds both of its directions, so
// sliding round the pad steers diagonally), FIRE (START, which also starts a
// game) and EXIT (SELECT). Every finger is followed on its own, so one thumb
// steers while the other fires. They show on a touch screen, on the first
// touch anywhere, and with ?touch=1 in the address; ?touch=0 keeps them away.
'use strict';

(function () {
  var B = window.ConsoleButtons;
  var layer = document.getElementById('touch');
  var pad = document.getElementById('pad');
  var asked = new URLSearchParams(window.location.search).get('touch');
  var fingers = {};  // pointer id on the pad -> directions it holds
  var shown = false;

  // The pad as a 3 x 3 grid: the middle row and column hold nothing along
  // their axis, so the centre is a resting place and a corner is a diagonal.
  // A finger that slides off the pad keeps the direction it slid towards.
  function padDirections(event) {
    var box = pad.getBoundingClientRect();
    var column = Math.floor((event.clientX - box.left) * 3 / box.width);
    var row = Math.floor((event.clientY - box.top) * 3 / box.height);
    var held = [];
    if (column <= 0) held.push(B.LEFT);
    if (column >= 2) held.push(B.RIGHT);
    if (row <= 0) held.push(B.UP);
    if (row >= 2) held.push(B.DOWN);
    return held;
  }

  function updatePad() {
    ['UP', 'LEFT', 'DOWN', 'RIGHT'].forEach(function (name) {
      var button = B[name];
      var down = Object.keys(fingers).some(function (id) { return fingers[id].indexOf(button) >= 0; });
      B.set('touch-pad', button, down);
      pad.querySelector('[data-button="' + name + '"]').classList.toggle('on', down);
    });
  }

  function onPad(event) {
    event.preventDefault();
    if (event.type === 'pointerdown') {
      pad.setPointerCapture(event.pointerId);
    } else if (!(event.pointerId in fingers)) {
      return;  // a mouse moving over the pad without a button down
    }
    if (event.type === 'pointerdown' || event.type === 'pointermove') fingers[event.pointerId] = padDirections(event);
    else delete fingers[event.pointerId];
    updatePad();
  }

  // FIRE and EXIT: held while any finger is on them.
  function holdButton(element, button) {
    var on = {};
    function onButton(event) {
      event.preventDefault();
      if (event.type === 'pointerdown') {
        element.setPointerCapture(event.pointerId);
        on[event.pointerId] = true;
      } else {
        delete on[event.pointerId];
      }
      B.set('touch-' + element.id + '-' + event.pointerId, button, event.type === 'pointerdown');
      element.classList.toggle('on', Object.keys(on).length > 0);
    }
    ['pointerdown', 'pointerup', 'pointercancel'].forEach(function (type) {
      element.addEventListener(type, onButton);
    });
    return function releaseAll() {
      Object.keys(on).forEach(function (id) { B.set('touch-' + element.id + '-' + id, button, false); });
      on = {};
      element.classList.remove('on');
    };
  }

  // The page stops hearing a finger once it is hidden: let go of everything.
  function releaseEverything() {
    fingers = {};
    updatePad();
    releaseFire();
    releaseExit();
  }

  // While the controls are up the page stays still under the thumbs: no
  // scrolling, zooming, selecting or long-press menus.
  function show() {
    if (shown) return;
    shown = true;
    layer.hidden = false;
    document.body.classList.add('touch');
    window.dispatchEvent(new Event('resize'));  // the picture may take the room the help had
    var still = function (event) { event.preventDefault(); };
    document.addEventListener('touchmove', still, { passive: false });
    document.addEventListener('gesturestart', still);
    document.addEventListener('dblclick', still);
    document.addEventListener('contextmenu', still);
  }

  ['pointerdown', 'pointermove', 'pointerup', 'pointercancel'].forEach(function (type) {
    pad.addEventListener(type, onPad);
  });
  var releaseFire = holdButton(document.getElementById('fire'), B.START);
  var releaseExit = holdButton(document.getElementById('exit'), B.SELECT);
  document.addEventListener('visibilitychange', function () { if (document.hidden) releaseEverything(); });
  window.addEventListener('blur', releaseEverything);

  if (asked === '1' || (asked !== '0' && (navigator.maxTouchPoints > 0 ||
                                          window.matchMedia('(any-pointer: coarse)').matches))) show();
  if (asked !== '0') {
    document.addEventListener('pointerdown', function (event) {
      if (event.pointerType === 'touch') show();
    });
  }
})();
