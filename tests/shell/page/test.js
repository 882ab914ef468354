// Drives the bridge from the page and reports what it saw through Report(results).
const settle = (promise) => promise.then((value) => ({ ok: true, value }), (error) => ({ ok: false, error }));

async function bridgeScenario() {
  const results = {};
  results.globals = ['Echo', 'Fail', 'Add', 'EmitBurst', 'Rendezvous', 'Report'].every((n) => typeof window[n] === 'function');
  results.echo = await settle(Echo('text', 42, { a: [1, null] }));
  results.fail = await settle(Fail());
  results.add = await settle(Add(2, 3));
  results.tooFew = await settle(Add(1));
  results.wrongType = await settle(Add('one', 2));

  const seen = [];
  quelbo.on('tick', (n) => seen.push(n));
  quelbo.on('tick', () => { throw new Error('a failing listener'); });
  results.burst = await settle(EmitBurst(2, 200));
  results.ticksAtAnswer = seen.slice();

  results.parallel = await settle(Promise.all([...Array(10).keys()].map((i) => Rendezvous(i))));

  results.inlineRan = window.inlineRan === true;
  results.headingColour = getComputedStyle(document.querySelector('h1')).color;
  results.openRefused = await settle(quelbo.openURL('file:///etc/passwd'));
  results.openBrowser = await settle(quelbo.openURL('https://example.org/quelbo?from=page'));

  // A script's own navigation elsewhere is dropped; a followed link opens in the
  // browser. The page stays either way.
  window.location.href = 'https://example.org/elsewhere';
  await new Promise((resolve) => setTimeout(resolve, 300));
  document.getElementById('external').click();
  await new Promise((resolve) => setTimeout(resolve, 300));
  results.address = window.location.href;
  return results;
}

const scenario = await Scenario();
const results = scenario === 'bridge' ? await bridgeScenario() : {};
document.getElementById('state').textContent = 'done';
await Report(results);
