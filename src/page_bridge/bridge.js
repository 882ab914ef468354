// The page's side of the bridge, run before the page's own scripts.
//
// Every method the application binds becomes a global function by its plain name that
// returns a promise: resolved with the method's JSON result, rejected with its error's
// text. window.quelbo.on(event, listener) subscribes to an event's one payload;
// window.quelbo.openURL(address) asks for the address to open in the default browser.
//
// Two transports carry the same messages. In the program's web view, requests go to its
// script message handler and answers and events come back as scripts calling the
// receiver. In a browser, the program serves this page on loopback: the page's address
// carries a per-launch token in its fragment, read here once, kept in memory only and
// removed from the address; requests are POSTed with it, and answers and events arrive in
// order on one server-sent event stream.
(() => {
  'use strict';
  const methodNames = /*@methods*/[];
  const pending = new Map();
  const listeners = new Map();
  let nextId = 1;

  function deliver(event, payload) {
    for (const listener of listeners.get(event) ?? []) {
      // One failing listener must not keep the event from the others.
      try {
        listener(payload);
      } catch (error) {
        console.error(`listener of "${event}" failed:`, error);
      }
    }
  }

  function receive(message) {
    if ('event' in message) {
      deliver(message.event, message.payload);
      return;
    }
    const entry = pending.get(message.id);
    if (!entry) return;  // a request of a document that has since been replaced
    pending.delete(message.id);
    if (message.ok) {
      entry.resolve(message.value);
    } else {
      entry.reject(message.error);
    }
  }

  function rejectPending(reason) {
    for (const entry of pending.values()) entry.reject(reason);
    pending.clear();
  }

  function webViewChannel(handler) {
    return { send: async (text) => handler.postMessage(text) };
  }

  function loopbackChannel() {
    const token = location.hash.slice(1);
    history.replaceState(history.state, '', location.pathname + location.search);
    const headers = { 'X-Quelbo-Token': token };
    const lost = 'the connection to the program was lost';

    // Hands each "data:" message of the stream to the receiver, in order.
    async function read(body) {
      const reader = body.pipeThrough(new TextDecoderStream()).getReader();
      let buffered = '';
      for (;;) {
        const { value, done } = await reader.read();
        if (done) return;
        buffered += value;
        for (let end = buffered.indexOf('\n\n'); end >= 0; end = buffered.indexOf('\n\n')) {
          const data = buffered.slice(0, end).split('\n')
            .filter((line) => line.startsWith('data: ')).map((line) => line.slice(6)).join('\n');
          buffered = buffered.slice(end + 2);
          if (data) receive(JSON.parse(data));
        }
      }
    }

    // Resolves with the session's id once the stream is open. When the stream ends, the
    // answers still owed are lost with it: their promises are rejected.
    async function openSession() {
      const response = await fetch('/bridge/events', { headers, cache: 'no-store' });
      if (!response.ok) throw new Error(`the program refused this page (${response.status})`);
      read(response.body).catch(() => {}).finally(() => rejectPending(lost));
      return response.headers.get('X-Quelbo-Session');
    }
    const session = openSession();

    async function post(path, body) {
      const headersOfSession = { ...headers, 'X-Quelbo-Session': await session };
      const response = await fetch(path, { method: 'POST', headers: headersOfSession, body, cache: 'no-store' });
      if (!response.ok) throw new Error(`the program refused the request (${response.status})`);
    }

    // The program keeps the window's geometry for the next start: the size whenever it
    // changes, the position (which has no event) when seen to have moved.
    let reported = '';
    function reportGeometry() {
      const geometry = JSON.stringify({
        width: window.outerWidth, height: window.outerHeight, x: window.screenX, y: window.screenY,
        maximised: window.outerWidth >= screen.availWidth && window.outerHeight >= screen.availHeight,
      });
      if (geometry === reported) return;
      reported = geometry;
      post('/bridge/geometry', geometry).catch(() => { reported = ''; });
    }
    window.addEventListener('resize', reportGeometry);
    setInterval(reportGeometry, 2000);
    session.then(reportGeometry, () => {});

    // Closing or reloading the window ends the session for good (the token is gone with
    // the document), so the browser is asked to confirm either. It asks in its own words,
    // and only once the user has interacted with the page.
    window.addEventListener('beforeunload', (event) => event.preventDefault());

    return { send: (text) => post('/bridge/request', text) };
  }

  const handler = window.webkit?.messageHandlers?.quelbo;
  const channel = handler ? webViewChannel(handler) : loopbackChannel();

  function request(message) {
    return new Promise((resolve, reject) => {
      const id = nextId++;
      pending.set(id, { resolve, reject });
      channel.send(JSON.stringify({ id, ...message })).catch((error) => {
        pending.delete(id);
        reject(error.message);
      });
    });
  }

  function on(event, listener) {
    if (typeof listener !== 'function') throw new TypeError('listener must be a function');
    if (!listeners.has(event)) listeners.set(event, []);
    listeners.get(event).push(listener);
  }

  function openURL(address) {
    return request({ open: String(address) });
  }

  Object.defineProperty(window, '__quelboReceive', { value: receive });
  Object.defineProperty(window, 'quelbo', { value: Object.freeze({ on, openURL }), enumerable: true });
  for (const name of methodNames) {
    window[name] = (...args) => request({ method: name, args });
  }
})();
