// The page's side of the bridge, injected before the page's own scripts run.
//
// Every method the application binds becomes a global function by its plain name that
// returns a promise: resolved with the method's JSON result, rejected with its error's
// text. window.quelbo.on(event, listener) subscribes to an event's one payload;
// window.quelbo.openURL(address) asks for the address to open in the default browser.
(() => {
  'use strict';
  const methodNames = /*@methods*/[];
  const channel = window.webkit.messageHandlers.quelbo;
  const pending = new Map();
  const listeners = new Map();
  let nextId = 1;

  function request(message) {
    return new Promise((resolve, reject) => {
      const id = nextId++;
      pending.set(id, { resolve, reject });
      channel.postMessage(JSON.stringify({ id, ...message }));
    });
  }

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
