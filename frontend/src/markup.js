// Markup built from templates whose interpolated values are always escaped, so a text
// received from the application can never become markup; and the few DOM helpers beside it.

const ENTITIES = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };

// Text safe for markup: empty for a missing value, otherwise its text form with the five
// markup characters replaced by character references.
function escapeHtml(value) {
  if (value === undefined || value === null) return '';
  return String(value).replace(/[&<>"']/g, (c) => ENTITIES[c]);
}

class Markup {
  constructor(text) {
    this.text = text;
  }
}

function interpolate(value) {
  if (value instanceof Markup) return value.text;
  if (Array.isArray(value)) return value.map(interpolate).join('');
  return escapeHtml(value);
}

// Tagged template: html`<b>${name}</b>`. Values are escaped unless they are markup built
// by this tag themselves (or arrays of it).
export function html(strings, ...values) {
  let text = strings[0];
  values.forEach((value, i) => {
    text += interpolate(value) + strings[i + 1];
  });
  return new Markup(text);
}

// The first element of the markup, detached from any document.
export function elementFrom(markup) {
  const template = document.createElement('template');
  template.innerHTML = markup.text;
  return template.content.firstElementChild;
}

// A service date-time (RFC 3339) as local date and time; the raw text when unreadable.
export function formatDateTime(text) {
  if (!text) return '';
  const date = new Date(text);
  return Number.isNaN(date.getTime()) ? String(text) : date.toLocaleString();
}

export function byId(id) {
  return document.getElementById(id);
}

// Resolves after the given delay; used for the short pauses that the views keep on screen.
export function delay(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}
