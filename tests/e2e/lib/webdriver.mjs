// A small WebDriver client over HTTP (the W3C protocol that WebKitWebDriver speaks): the
// commands the suite needs, each failing with the driver's own error text.

// Element references come back under this key.
const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

export class WebDriverError extends Error {
  constructor(command, status, value) {
    super(`${command}: ${value?.error ?? status} ${value?.message ?? ''}`.trim());
    this.code = value?.error;
  }
}

async function send(base, method, route, body) {
  const response = await fetch(base + route, {
    method,
    headers: { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await response.text();
  let value;
  try {
    value = JSON.parse(text).value;
  } catch {
    throw new WebDriverError(`${method} ${route}`, response.status, { message: text.slice(0, 200) });
  }
  if (!response.ok) throw new WebDriverError(`${method} ${route}`, response.status, value);
  return value;
}

export class Element {
  constructor(session, id) {
    this.session = session;
    this.id = id;
  }

  #route(path = '') {
    return `/element/${this.id}${path}`;
  }

  click() {
    return this.session.command('POST', this.#route('/click'), {});
  }

  // Types the text into the element, after what it already holds.
  type(text) {
    return this.session.command('POST', this.#route('/value'), { text });
  }

  clear() {
    return this.session.command('POST', this.#route('/clear'), {});
  }

  text() {
    return this.session.command('GET', this.#route('/text'));
  }

  displayed() {
    return this.session.command('GET', this.#route('/displayed'));
  }

  find(xpath) {
    return this.session.findFrom(this.#route(), xpath);
  }

  findAll(xpath) {
    return this.session.findAllFrom(this.#route(), xpath);
  }
}

export class Session {
  constructor(base, id) {
    this.base = base;
    this.id = id;
  }

  // A new session on the driver at `base` (http://127.0.0.1:PORT).
  static async start(base, capabilities) {
    const value = await send(base, 'POST', '/session', { capabilities: { alwaysMatch: capabilities } });
    return new Session(base, value.sessionId);
  }

  command(method, route, body) {
    return send(this.base, method, `/session/${this.id}${route}`, body);
  }

  end() {
    return this.command('DELETE', '');
  }

  setTimeouts(timeouts) {
    return this.command('POST', '/timeouts', timeouts);
  }

  async findFrom(scope, xpath) {
    const value = await this.command('POST', `${scope}/element`, { using: 'xpath', value: xpath });
    return new Element(this, value[ELEMENT]);
  }

  async findAllFrom(scope, xpath) {
    const values = await this.command('POST', `${scope}/elements`, { using: 'xpath', value: xpath });
    return values.map((value) => new Element(this, value[ELEMENT]));
  }

  find(xpath) {
    return this.findFrom('', xpath);
  }

  findAll(xpath) {
    return this.findAllFrom('', xpath);
  }

  // Runs a function body in the page; elements among `args` are passed as references.
  execute(script, ...args) {
    return this.command('POST', '/execute/sync', { script, args: args.map(reference) });
  }

  // Runs a function body whose last argument is a callback that ends the call.
  executeAsync(script, ...args) {
    return this.command('POST', '/execute/async', { script, args: args.map(reference) });
  }

  async screenshot() {
    return Buffer.from(await this.command('GET', '/screenshot'), 'base64');
  }
}

function reference(arg) {
  return arg instanceof Element ? { [ELEMENT]: arg.id } : arg;
}

// XPath for text as the user reads it: an element whose normalised text is `text`.
export function byText(tag, text) {
  return `//${tag}[normalize-space()=${quote(text)}]`;
}

// An XPath string literal for any text (XPath has no escapes inside quotes).
export function quote(text) {
  if (!text.includes("'")) return `'${text}'`;
  if (!text.includes('"')) return `"${text}"`;
  return `concat('${text.split("'").join(`', "'", '`)}')`;
}
