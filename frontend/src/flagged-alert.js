// The flagged-player alert on the Party view: a notice naming the player and why, beside
// the desktop notification the application shows. Each stays until dismissed.
import { byId, html, elementFrom } from './markup.js';

// Handles "player_flagged" ({nickname, reason}).
export function showFlaggedPlayer(flag) {
  const nickname = String(flag?.nickname ?? '');
  if (!nickname) return;
  const list = byId('flagged-alerts');
  for (const old of list.querySelectorAll('.flagged-alert')) {
    if (old.dataset.nickname === nickname) old.remove();
  }
  list.append(
    elementFrom(html`
      <div class="flagged-alert" role="alert" data-nickname="${nickname}">
        <span class="flagged-icon">⚑</span>
        <div class="flagged-text"><strong>Flagged player in your lobby: ${nickname}</strong><div>${flag?.reason ?? ''}</div></div>
        <button type="button" class="flagged-dismiss" aria-label="Dismiss the alert about ${nickname}">×</button>
      </div>`),
  );
}

export function initFlaggedAlerts() {
  byId('flagged-alerts').addEventListener('click', (event) => {
    event.target.closest('.flagged-dismiss')?.closest('.flagged-alert')?.remove();
  });
}
