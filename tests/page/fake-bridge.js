// Page side of the tests' fake bridge: the same surface as the window shell's bridge (one
// global function per bound method, window.quelbo.on and window.quelbo.openURL), each
// call forwarded to the test through the binding __quelboCall.
(() => {
  const METHODS = [
    'GetConfig', 'GetCurrentVersion', 'CheckUpdate', 'ApplyUpdate', 'IsPaddleOCRAvailable',
    'GetKillers', 'UpdateConfig', 'SaveMyNickname', 'GetMyNickname', 'TriggerManualCapture',
    'CheckEndgameScreen', 'SaveParty', 'UpdatePlayerNickname', 'RescanPlayer', 'GetPlayer',
    'SaveMatchWithReviews', 'GetGamesHistory', 'AddReview', 'UpdateReview', 'SearchGamesHistory',
    'GetMetBefore', 'UpdateAlertSettings',
  ];
  for (const name of METHODS) {
    // Like the shell: resolve with the JSON result, reject with the error's text.
    window[name] = (...args) =>
      window.__quelboCall(name, JSON.parse(JSON.stringify(args))).then((answer) => {
        if ('error' in answer) throw answer.error;
        return answer.value;
      });
  }
  const listeners = new Map();
  window.quelbo = {
    on(event, listener) {
      if (!listeners.has(event)) listeners.set(event, []);
      listeners.get(event).push(listener);
    },
    openURL(address) {
      window.__quelboCall('openURL', [address]);
    },
  };
  window.__quelboEmit = (event, payload) => {
    for (const listener of listeners.get(event) ?? []) listener(payload);
  };
  window.__cspViolations = [];
  document.addEventListener('securitypolicyviolation', (e) => {
    window.__cspViolations.push(`${e.violatedDirective} ${e.blockedURI}`);
  });
})();
