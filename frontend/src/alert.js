// The page's own alert dialog. It replaces the browser's alert, does not block the script,
// and stacks: every call adds an overlay above the earlier ones.
import { html, elementFrom } from './markup.js';

let shown = 0;

function showAlert(message) {
  shown += 1;
  const overlay = elementFrom(html`
    <div class="alert-overlay" role="alertdialog" aria-modal="true" aria-labelledby="alert-title-${shown}" aria-describedby="alert-message-${shown}">
      <div class="alert-panel">
        <div class="alert-title" id="alert-title-${shown}">QUELBO</div>
        <div class="alert-message" id="alert-message-${shown}">${message}</div>
        <div class="alert-actions"><button type="button" class="alert-ok">OK</button></div>
      </div>
    </div>`);
  const ok = overlay.querySelector('.alert-ok');
  ok.addEventListener('click', () => overlay.remove());
  document.body.append(overlay);
  ok.focus();
}

export function installAlert() {
  window.alert = showAlert;
}
