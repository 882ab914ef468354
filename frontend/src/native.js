// The three channels that the window shell provides: bound methods as global functions,
// events through window.quelbo.on, and opening an address in the default browser.

// Calls a bound method by name; the promise rejects when the method fails or is missing.
export function call(method, ...args) {
  const fn = window[method];
  if (typeof fn !== 'function') {
    return Promise.reject(new Error(`method ${method} is not available`));
  }
  try {
    return Promise.resolve(fn(...args));
  } catch (err) {
    return Promise.reject(err);
  }
}

export function onEvent(name, listener) {
  if (window.quelbo) window.quelbo.on(name, listener);
  else console.error(`No bridge: event ${name} will not arrive`);
}

export function openURL(address) {
  window.quelbo?.openURL(address);
}

// The text of a rejection: the shell rejects with the error's text, a thrown Error has it
// as its message.
export function errorText(err) {
  return err instanceof Error ? err.message : String(err);
}
