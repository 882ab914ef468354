// Drives the loopback bridge from the page and shows what it saw as JSON in #results.
const settle = (promise) => promise.then((value) => ({ ok: true, value }), (error) => ({ ok: false, error }));

const results = {};
results.addressAfterStart = window.location.href;
results.globals = ['Echo', 'Count', 'Fail'].every((name) => typeof window[name] === 'function');
results.echo = await settle(Echo('text', 42, { a: [1, null] }));
results.fail = await settle(Fail());
results.unknownOpen = await settle(quelbo.openURL('file:///etc/passwd'));

const ticks = [];
quelbo.on('tick', (n) => ticks.push(n));
results.count = await settle(Count(5));
results.ticksAtAnswer = ticks.slice();
results.parallel = await settle(Promise.all([...Array(8).keys()].map((i) => Echo(i))));

document.getElementById('results').textContent = JSON.stringify(results);
document.getElementById('state').textContent = 'done';
