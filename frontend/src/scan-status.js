// The scan's progress on the Party view: each "status" event as it comes, a busy
// indicator while a scan captures and reads, and errors that stay with what to do until
// the next scan starts.
import { byId } from './markup.js';

const BUSY_TEXTS = ['Capturing screen...', 'Running OCR...'];
const SCAN_START = 'Capturing screen...';

// What the user can do about an error, by the start of its text; the first match wins.
const ERROR_HINTS = [
  {
    prefix: 'Capture error: game window not found',
    hint: 'Game window not found: start the game, or check that its window title is the game\'s own name (a renamed or minimised window is not found).',
  },
  {
    prefix: 'Capture error: ',
    hint: 'The game window could not be captured: keep it open and not minimised, then press Refresh Party.',
  },
  {
    prefix: 'OCR error: ',
    hint: 'OCR engine not available: install Tesseract, or choose another OCR engine in Settings, then press Refresh Party.',
  },
  {
    prefix: 'Review service unreachable: ',
    hint: 'Review service unreachable: ratings could not be loaded. Check the network connection and the service address (api_url in config.json); the next scan tries again.',
  },
  {
    prefix: 'Failed to register hotkey',
    hint: 'Another program holds this hotkey: choose another Capture Hotkey in Settings.',
  },
  {
    prefix: 'Invalid hotkey configuration',
    hint: 'The Capture Hotkey cannot be read: enter one such as Alt+N in Settings.',
  },
];

function hintFor(text) {
  return ERROR_HINTS.find((entry) => text.startsWith(entry.prefix))?.hint ?? null;
}

function showProgress(text, busy) {
  byId('scan-status-text').textContent = text;
  byId('scan-status').classList.toggle('busy', busy);
  byId('scan-spinner').hidden = !busy;
}

function showError(text, hint) {
  byId('scan-error-text').textContent = text;
  byId('scan-error-hint').textContent = hint;
  byId('scan-error').hidden = false;
}

export function clearScanError() {
  byId('scan-error').hidden = true;
  byId('scan-error-text').textContent = '';
  byId('scan-error-hint').textContent = '';
}

// The listener of the "status" event.
export function showStatus(text) {
  const value = String(text ?? '');
  if (value === SCAN_START) clearScanError();
  const hint = hintFor(value);
  if (hint) {
    showError(value, hint);
    showProgress('', false);
    return;
  }
  showProgress(value, BUSY_TEXTS.includes(value));
}

// A scan asked for by the page shows as busy at once, before its first event arrives.
export function showScanRequested() {
  clearScanError();
  showProgress('Starting scan...', true);
}

// When the page's own scan call has answered, no scan of it is running any more.
export function showScanFinished() {
  if (byId('scan-status').classList.contains('busy')) showProgress('', false);
}
