// Gamepads: the browser reports them in the W3C "standard" layout (button 0
// at the bottom of the face, 12 to 15 the d-pad, axes 0 and 1 the left
// stick), which is not the console's numbering. Every pad in that layout is
// read each frame and its controls hold the console's buttons below; the
// page's table of pad controls is drawn from the same list. Pads in any other
// layout are left alone: their numbering means nothing known.
'use strict';

(function () {
  var B = window.ConsoleButtons;
  var STICK = 0.5;  // how far the left stick leans before it counts

  // [standard control, console button, its name on the page's table]
  var BUTTONS = [
    [12, B.UP, 'D-pad ↑'], [13, B.DOWN, 'D-pad ↓'], [14, B.LEFT, 'D-pad ←'], [15, B.RIGHT, 'D-pad →'],
    [0, B.START, 'A (bottom)'], [9, B.START, 'Start'],
    [3, B.Y, 'Y (top)'], [4, B.L, 'LB'], [6, B.L, 'LT'], [5, B.R, 'RB'], [7, B.R, 'RT'],
    [8, B.SELECT, 'Back / Select']
  ];
  // [axis, sign, console button, name]
  var AXES = [[0, -1, B.LEFT, 'stick ←'], [0, 1, B.RIGHT, 'stick →'], [1, -1, B.UP, 'stick ↑'], [1, 1, B.DOWN, 'stick ↓']];
  // What the console's buttons do (src/shell/io.cpp), in the table's order.
  var ACTIONS = [
    ['Steer left', [B.LEFT, B.L]], ['Steer right', [B.RIGHT, B.R]],
    ['Faster', [B.UP, B.Y]], ['Slower', [B.DOWN]],
    ['Fire, start a game', [B.START]], ['Leave; at the title, quit', [B.SELECT]]
  ];
  var CONSOLE_BUTTONS = [B.UP, B.LEFT, B.DOWN, B.RIGHT, B.START, B.SELECT, B.L, B.R, B.Y];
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
  window.requestAnimationFrame(poll);
})();
