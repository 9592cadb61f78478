// The board: after a game, "Submit to the board" sends its ride to the
// high-score service that served this page (thornwhirl-board), which replays
// it and lists it with its rank; the "Board" view shows the top 100, and each
// row's "Watch" plays that ride here (ride.js). Where no board answers (a
// static host, or offline) all of this stays hidden. Names are shown as text.
'use strict';

(function () {
  var Module = window.Module;
  // The board's address: this page's own, unless the page names another
  // (<meta name="thornwhirl-board" content="https://...">).
  var meta = document.querySelector('meta[name="thornwhirl-board"]');
  var BASE = new URL(meta && meta.content ? meta.content : './', location.href);
  var NAME_KEY = 'thornwhirl-board-name';
  var POLL_MS = 1000;

  function api(path) {
    return new URL('api/' + path, BASE).href;
  }

  async function getJson(path) {
    var response = await fetch(api(path), { cache: 'no-store' });
    var body = await response.json();
    if (!response.ok) throw new Error(body && body.error ? body.error : 'status ' + response.status);
    return body;
  }

  function element(tag, properties) {
    var made = document.createElement(tag);
    Object.keys(properties || {}).forEach(function (key) { made[key] = properties[key]; });
    return made;
  }

  // Submitting: a name and a button under the ride panel's buttons.
  var form = element('form', { id: 'board-submit', hidden: true });
  var nameField = element('input', {
    id: 'board-name', type: 'text', maxLength: 64, placeholder: 'Your name', autocomplete: 'nickname'
  });
  nameField.setAttribute('aria-label', 'Your name on the board');
  var sendButton = element('button', {
    id: 'board-send', type: 'submit', textContent: 'Submit to the board', hidden: true
  });
  var status = element('p', { id: 'board-status', hidden: true });
  status.setAttribute('role', 'status');
  form.append(nameField, ' ', sendButton, status);
  // The first look at the page's storage waits on the browser: read once the
  // title is up, long before a ride can be submitted.
  document.addEventListener('gameshown', function () {
    try { nameField.value = localStorage.getItem(NAME_KEY) || ''; } catch (e) { /* storage refused */ }
  }, { once: true });
  // Typing a name is not playing: the game's keys stay with the field.
  ['keydown', 'keyup', 'keypress'].forEach(function (type) {
    nameField.addEventListener(type, function (event) { event.stopPropagation(); });
  });

  // The view: a button beside the title, then the table.
  var view = element('section', { id: 'board', hidden: true });
  var heading = element('h2', { textContent: 'Board' });
  var viewNote = element('p', { className: 'note' });
  var table = element('table', { id: 'board-table' });
  view.append(heading, viewNote, table);
  var openButton = element('button', { id: 'board-open', type: 'button', textContent: 'Board', hidden: true });
  var help = document.getElementById('help');
  help.querySelector('h1').after(openButton);
  help.append(view);

  var ride = null;  // the player's own ride, to submit
  var available = false;

  function say(text) {
    status.hidden = false;
    status.textContent = text;
  }

  function showForm() {
    form.hidden = sendButton.hidden = !(available && ride);
  }

  async function submit(event) {
    event.preventDefault();
    sendButton.blur();
    var name = nameField.value.trim();
    if (!name) {
      say('Give a name to show on the board.');
      return;
    }
    try { localStorage.setItem(NAME_KEY, name); } catch (e) { /* storage refused */ }
    sendButton.disabled = true;
    say('Sending the ride…');
    try {
      var response = await fetch(api('rides?name=' + encodeURIComponent(name)), {
        method: 'POST', body: ride, headers: { 'Content-Type': 'application/octet-stream' }
      });
      var body = await response.json();
      if (!response.ok) throw new Error(body && body.error ? body.error : 'status ' + response.status);
      form.dataset.id = body.id;
      while (body.status === 'queued') {
        say('Sent: the board is replaying the ride…');
        await new Promise(function (done) { setTimeout(done, POLL_MS); });
        body = await getJson('rides/' + body.id);
      }
      form.dataset.status = body.status;
      if (body.status === 'verified') {
        form.dataset.rank = body.rank;
        say('On the board: rank ' + body.rank + ' with ' + body.score + ' points' +
            (body.options ? ' (options ' + body.options + ')' : '') + '.');
        if (!view.hidden) show();
      } else {
        say('Not listed: ' + body.reason + '.');
      }
    } catch (e) {
      sendButton.disabled = false;
      say('The board did not take the ride: ' + e.message + '.');
    }
  }
  form.addEventListener('submit', submit);

  async function watch(id, button) {
    button.disabled = true;
    try {
      var response = await fetch(api('rides/' + id + '/ride'), { cache: 'no-store' });
      if (!response.ok) throw new Error('status ' + response.status);
      ride = null;  // what is on offer now is someone else's ride
      showForm();
      await Module.watchRide(new Uint8Array(await response.arrayBuffer()));
    } catch (e) {
      viewNote.textContent = 'That ride cannot be fetched now: ' + e.message + '.';
    }
    button.disabled = false;
  }

  function row(cells) {
    var tr = element('tr');
    cells.forEach(function (cell) {
      var td = element('td');
      if (typeof cell === 'string') td.textContent = cell;
      else td.append(cell);
      tr.append(td);
    });
    return tr;
  }

  async function show() {
    view.hidden = false;
    viewNote.textContent = 'Loading…';
    try {
      var board = await getJson('board?limit=100');
      table.replaceChildren(row(['#', 'Name', 'Score', 'Date', '']));
      board.rides.forEach(function (entry) {
        var button = element('button', { type: 'button', textContent: 'Watch', className: 'board-watch' });
        button.addEventListener('click', function () {
          button.blur();
          watch(entry.id, button);
        });
        var tr = row([String(entry.rank), entry.name, String(entry.score), entry.date.slice(0, 10), button]);
        tr.dataset.id = entry.id;
        table.append(tr);
      });
      viewNote.textContent = board.rides.length ?
        'Every score here was checked by playing its ride again.' : 'No rides yet: be the first.';
    } catch (e) {
      viewNote.textContent = 'The board does not answer now.';
    }
  }
  openButton.addEventListener('click', function () {
    openButton.blur();
    if (view.hidden) show();
    else view.hidden = true;
  });

  // The ride panel (ride.js) is built by now: the form goes into it.
  document.getElementById('ride').append(form);
  var ended = Module.onRideEnded, lost = Module.onRideLost;
  Module.onRideEnded = function (bytes) {
    ended(bytes);
    ride = bytes;
    sendButton.disabled = false;
    status.hidden = true;
    delete form.dataset.status;
    showForm();
  };
  Module.onRideLost = function (reason) {
    lost(reason);
    ride = null;
    showForm();
  };

  // Is there a board? A board marks everything it serves (X-Thornwhirl-Board),
  // so a page from a static host asks nothing that could fail; offline, the
  // copy the service worker kept says what served it. Then the board itself
  // must answer. A board named by the page is asked directly.
  function marked() {
    if (meta && meta.content) return Promise.resolve(true);
    return fetch('manifest.webmanifest', { cache: 'no-store' }).then(function (response) {
      return response.headers.get('X-Thornwhirl-Board') === '1';
    });
  }
  marked().then(function (yes) {
    return yes ? getJson('board?limit=1') : null;
  }).then(function (body) {
    if (!body || !Array.isArray(body.rides)) return;
    available = true;
    openButton.hidden = false;
    showForm();
  }, function () {});
})();
