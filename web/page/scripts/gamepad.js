// Gamepads: the browser reports them in the W3C "standard" layout (button 0
// at the bottom of the face, 12 to 15 the d-pad, axes 0 and 1 the left
// stick), which is not the console's numbering. Every pad in that layout is
// read each frame and its controls hold the console's buttons as on the
// desktop; the page's table of pad controls is drawn from the same list. Pads in any other
// layout are left alone: their numbering means nothing known.
'use strict';

(function () {
  var B = window.ConsoleButtons;
  var STICK = 0.5;  // how far the left stick leans before it counts

  // What each control does is the desktop's list (window.PadMeaning, written
  // by the build from src/platform/padmeaning.inc); here, where the standard
  // layout has it and its name on the page's table.
  var STANDARD = {
    a: 0, b: 1, x: 2, y: 3, leftshoulder: 4, rightshoulder: 5, lefttrigger: 6, righttrigger: 7,
    back: 8, start: 9, dpup: 12, dpdown: 13, dpleft: 14, dpright: 15, leftx: 0, lefty: 1
  };
  var NAMES = {
    dpup: 'D-pad ↑', dpdown: 'D-pad ↓', dpleft: 'D-pad ←', dpright: 'D-pad →',
    '-leftx': 'stick ←', '+leftx': 'stick →', '-lefty': 'stick ↑', '+lefty': 'stick ↓',
    a: 'A (bottom)', b: 'B (right)', x: 'X (left)', y: 'Y (top)', leftshoulder: 'LB', rightshoulder: 'RB',
    lefttrigger: 'LT', righttrigger: 'RT', back: 'Back / Select', start: 'Start'
  };
  var BUTTONS = [];  // [standard button, console button, name]
  var AXES = [];     // [standard axis, sign, console button, name]
  window.PadMeaning.forEach(function (entry) {
    var control = entry[0];
    var sign = control[0] === '-' ? -1 : control[0] === '+' ? 1 : 0;
    if (sign) AXES.push([STANDARD[control.slice(1)], sign, entry[1], NAMES[control]]);
    else BUTTONS.push([STANDARD[control], entry[1], NAMES[control]]);
  });
  // What the console's buttons do (src/shell/io.cpp), in the table's order.
  var ACTIONS = [
    ['Steer left', [B.LEFT, B.L]], ['Steer right', [B.RIGHT, B.R]],
    ['Faster', [B.UP, B.Y]], ['Slower', [B.DOWN, B.X]],
    ['Fire, start a game', [B.START]], ['Leave; at the title, quit', [B.SELECT]]
  ];
  var CONSOLE_BUTTONS = [B.UP, B.LEFT, B.DOWN, B.RIGHT, B.START, B.SELECT, B.L, B.R, B.X, B.Y];
  var known = {};  // pad index -> true while it is being read

  // The console buttons a pad holds now.
  function heldBy(gamepad) {
    var held = {};
    BUTTONS.forEach(function (entry) {
      var button = gamepad.buttons[entry[0]];
      if (button && button.pressed) held[entry[1]] = true;
    });
    AXES.forEach(function (entry) {
      var value = gamepad.axes[entry[0]];
      if (value !== undefined && value * entry[1] > STICK) held[entry[2]] = true;
    });
    return held;
  }

  function setPad(index, held) {
    CONSOLE_BUTTONS.forEach(function (button) { B.set('gamepad-' + index, button, !!held[button]); });
  }

  function poll() {
    var seen = {};
    var gamepads = navigator.getGamepads ? navigator.getGamepads() : [];
    for (var i = 0; i < gamepads.length; i++) {
      var gamepad = gamepads[i];
      if (!gamepad || !gamepad.connected || gamepad.mapping !== 'standard') continue;
      seen[gamepad.index] = true;
      known[gamepad.index] = true;
      setPad(gamepad.index, heldBy(gamepad));
    }
    Object.keys(known).forEach(function (index) {  // unplugged: let go of it all
      if (!seen[index]) {
        setPad(index, {});
        delete known[index];
      }
    });
    window.requestAnimationFrame(poll);
  }

  // One row per action: every pad control that does it.
  function drawTable() {
    var table = document.getElementById('pad-controls');
    ACTIONS.forEach(function (action) {
      var names = [];
      BUTTONS.concat(AXES.map(function (a) { return [null, a[2], a[3]]; })).forEach(function (entry) {
        if (action[1].indexOf(entry[1]) >= 0) names.push(entry[2]);
      });
      var row = table.insertRow();
      var heading = document.createElement('th');
      heading.textContent = action[0];
      row.appendChild(heading);
      var cell = row.insertCell();
      names.forEach(function (name) {
        var key = document.createElement('kbd');
        key.textContent = name;
        cell.appendChild(key);
        cell.appendChild(document.createTextNode(' '));
      });
    });
  }

  drawTable();
  // The browser's first look at its gamepads starts its gamepad service,
  // which would hold the title back: the first look comes in the frame after
  // the title's.
  document.addEventListener('gameshown', function () {
    window.requestAnimationFrame(function () { setTimeout(function () { window.requestAnimationFrame(poll); }, 0); });
  });
})();
