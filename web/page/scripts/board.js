// The board: after a game, "Submit to the board" sends its ride to the
// high-score service that served this page (thornwhirl-board), which replays
// it and lists it with its rank; the "Board" view shows the top 100, and each
// row's "Watch" plays that ride here (ride.js). Where no board answers (a
// static host, or offline) all of this stays hidden. Names are shown as text.
// A game on a board's page is ranked: before the game starts the page asks
// the board for a ticket, a place in the game's stream, and the game starts
// there (THORNWHIRL_FOREST); "Today's forest" (#today) starts at the day's
// place instead, the same for everyone.
'use strict';

(function () {
  var Module = window.Module;
  // The board's address: this page's own, unless the page names another
  // (<meta name="thornwhirl-board" content="https://...">).
  var meta = document.querySelector('meta[name="thornwhirl-board"]');
  var BASE = new URL(meta && meta.content ? meta.content : './', location.href);
  var NAME_KEY = 'thornwhirl-board-name';
  var POLL_MS = 1000;
  var TICKET_WAIT_MS = 5000;  // a board slower than this: the game starts unranked
  // A ticket's time runs at the title too: while the title waits, the next
  // game's place is renewed this often, well inside the board's slack.
  var RENEW_MS = 20000;
  var TODAY = '#today';
  var todays = location.hash === TODAY;

  function api(path) {
    return new URL('api/' + path, BASE).href;
  }

  async function getJson(path, method) {
    var response = await fetch(api(path), { cache: 'no-store', method: method || 'GET' });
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
  var tables = element('p', { id: 'board-tables' });
  var TABLES = [['ranked', 'All time'], ['day', 'Today\u2019s forest'], ['unranked', 'Unranked']];
  var shown = todays ? 'day' : 'ranked';
  TABLES.forEach(function (entry) {
    var choice = element('button', { type: 'button', textContent: entry[1], className: 'board-table' });
    choice.dataset.table = entry[0];
    choice.addEventListener('click', function () {
      choice.blur();
      shown = entry[0];
      show();
    });
    tables.append(choice, ' ');
  });
  var viewNote = element('p', { className: 'note' });
  var table = element('table', { id: 'board-table' });
  view.append(heading, tables, viewNote, table);
  var openButton = element('button', { id: 'board-open', type: 'button', textContent: 'Board', hidden: true });
  var todayButton = element('button', {
    id: 'board-today', type: 'button', textContent: todays ? 'A ranked game' : 'Today\u2019s forest', hidden: true
  });
  var forestNote = element('p', { id: 'board-forest', className: 'note', hidden: true });
  var help = document.getElementById('help');
  help.querySelector('h1').after(openButton, ' ', todayButton, forestNote);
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
        form.dataset.table = body.table;
        var options = body.options ? ' (options ' + body.options + ')' : '';
        if (body.table === 'ranked') {
          say('On the board: rank ' + body.rank + ' with ' + body.score + ' points' + options + '.');
        } else if (body.table === 'unranked') {
          say('Among the unranked rides (' + body.unranked + '): rank ' + body.rank + ' with ' + body.score +
              ' points' + options + '.');
        } else {
          say('On today\u2019s forest (' + body.table + '): rank ' + body.rank + ' with ' + body.score + ' points' +
              options + '.');
        }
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
    tables.querySelectorAll('button').forEach(function (choice) {
      choice.setAttribute('aria-pressed', String(choice.dataset.table === shown));
    });
    try {
      var board = await getJson('board?limit=100&table=' + shown);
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
      var about = {
        ranked: 'Every score here was checked by playing its ride again, from a ticket of this board and in its time.',
        day: 'Today\u2019s forest (' + board.date + '), the same for everyone: every score checked by playing it again.',
        unranked: 'Rides played without a ticket, or that missed its time: checked by playing them again, not ranked.'
      }[shown];
      viewNote.textContent = board.rides.length ? about : 'No rides yet: be the first.';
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
  var begun = Module.onRideBegun, ended = Module.onRideEnded, lost = Module.onRideLost;
  var inGame = false;
  Module.onRideBegun = function () {
    begun();
    inGame = true;
  };
  Module.onRideEnded = function (bytes) {
    ended(bytes);
    inGame = false;
    placeNext();
    ride = bytes;
    sendButton.disabled = false;
    status.hidden = true;
    delete form.dataset.status;
    showForm();
  };
  Module.onRideLost = function (reason) {
    lost(reason);
    inGame = false;
    placeNext();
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
  var served = marked().catch(function () { return false; });
  served.then(function (yes) {
    return yes ? getJson('board?limit=1') : null;
  }).then(function (body) {
    if (!body || !Array.isArray(body.rides)) return;
    available = true;
    openButton.hidden = todayButton.hidden = false;
    showForm();
  }, function () {});

  todayButton.addEventListener('click', function () {
    location.replace(location.pathname + location.search + (todays ? '' : TODAY));
    if (todays) return;  // the address without its fragment loads afresh
    location.reload();
  });

  // Where the game's stream starts: a ticket, or the day's place, asked for
  // before the game runs (its C library reads the environment once, as it
  // starts). A game whose page watches a shared ride first (ride.js) is not
  // ranked, nor one whose board does not answer in time.
  function place() {
    return served.then(function (yes) {
      if (!yes) return null;
      return Promise.race([
        todays ? getJson('day') : getJson('tickets', 'POST'),
        new Promise(function (done) { setTimeout(done, TICKET_WAIT_MS, null); })
      ]);
    }).catch(function () { return null; });
  }
  var placed = null;  // the place the next game starts at, once the board gave one
  function sound(body) {
    return body && typeof body.forest === 'string' && /^[0-9]{1,19}$/.test(body.forest);
  }
  function note(body) {
    forestNote.dataset.forest = body.forest;
    forestNote.textContent = todays ? 'Today\u2019s forest (' + body.date + '): the same for everyone today.' :
      'A ranked game, in a forest the board chose: ranked when its ride is sent within ' + body.window +
      ' s of its end.';
    forestNote.hidden = false;
  }
  if (!Module.noInitialRun) {
    Module.preRun = (Module.preRun || []).concat(function () {
      Module.addRunDependency('thornwhirl-forest');
      place().then(function (body) {
        if (sound(body)) {
          Module.ENV.THORNWHIRL_FOREST = body.forest;
          placed = body;
          note(body);
          setInterval(function () { if (!document.hidden) placeNext(); }, RENEW_MS);
          document.addEventListener('visibilitychange', function () { if (!document.hidden) placeNext(); });
        }
        Module.removeRunDependency('thornwhirl-forest');
      });
    });
  }

  // At the title, the next game's place: a fresh ticket, or the day's place
  // again after a game drew from it. The game takes it only at its title.
  function placeNext() {
    if (!placed || inGame || Module.gameOver) return;
    (todays ? Promise.resolve(placed) : getJson('tickets', 'POST')).then(function (body) {
      if (!sound(body) || inGame) return;
      var at = BigInt(body.forest);
      if (Module._PLATWebForest(Number(at >> 32n), Number(at & 0xffffffffn))) note(body);
    }).catch(function () { /* the last place stands */ });
  }
})();
