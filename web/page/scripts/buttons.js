// The console's buttons, as the page's touch controls and gamepads press
// them: by the names the build writes from the game's own list
// (window.ButtonNumber: UP, LEFT, START, SELECT, ...), which src/shell/io.cpp
// reads as it reads the desktop keys. Several holders may hold one button
// (two fingers, a finger and a pad): it is pressed when the first takes it
// and released when the last lets go.
'use strict';

window.ConsoleButtons = (function () {
  var held = {};  // button -> { holder: true }

  function send(button, pressed) {
    var Module = window.Module;
    // Before the game runs and after it has ended there is nobody to tell.
    if (!Module || !Module.calledRun || Module.gameOver || !Module._PLATPageButton) return;
    Module._PLATPageButton(button, pressed ? 1 : 0);
  }

  // Holder (any string naming a finger or a pad's control) holds or lets go
  // of a button.
  function set(holder, button, down) {
    var holders = held[button] || (held[button] = {});
    var before = Object.keys(holders).length > 0;
    if (down) holders[holder] = true;
    else delete holders[holder];
    var after = Object.keys(holders).length > 0;
    if (before !== after) send(button, after);
  }

  return Object.assign({
    set: set,
    isHeld: function (button) { return !!held[button] && Object.keys(held[button]).length > 0; }
  }, window.ButtonNumber);
})();
