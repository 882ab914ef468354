// The page shell: listeners first, then the start-up sequence and view switching.
import { byId } from './markup.js';
import { state, emptyMessageFor } from './state.js';
import { call, onEvent } from './native.js';
import { installAlert } from './alert.js';
import { initPartyView } from './party.js';
import { refreshNoPlayersText } from './party-view.js';
import { updateSavePartyButton } from './toolbar.js';
import { initHistoryView, loadHistoryPage } from './history.js';
import { initSettingsView, applyConfig, showDetectedScale } from './settings.js';
import { initReviewsDialog } from './reviews-dialog.js';
import { showUpdateBanner } from './update-banner.js';
import { showStatus } from './scan-status.js';
import { showFlaggedPlayer, initFlaggedAlerts } from './flagged-alert.js';

const VIEWS = { 'nav-party': 'view-party', 'nav-history': 'view-history', 'nav-settings': 'view-profile' };

function showView(navId) {
  for (const [nav, view] of Object.entries(VIEWS)) {
    byId(nav).classList.toggle('active', nav === navId);
    byId(view).classList.toggle('active', nav === navId);
  }
  if (navId === 'nav-history') loadHistoryPage(1);
}

async function currentVersion() {
  try {
    const version = await call('GetCurrentVersion');
    byId('status-text').textContent = `v${version}`;
    return version;
  } catch (err) {
    console.error('Failed to get current version', err);
    return 'Unknown';
  }
}

async function checkForUpdate(version) {
  try {
    const info = await call('CheckUpdate');
    // An answer without a version offers nothing to install.
    if (info?.latest_version && info.latest_version !== version) showUpdateBanner(info);
  } catch (err) {
    console.error('Update check failed:', err);
  }
}

async function loadKillers() {
  try {
    const names = await call('GetKillers');
    state.killerNames = Array.isArray(names) ? names : [];
  } catch (err) {
    console.error('Failed to fetch killers list', err);
  }
}

async function startUp() {
  let config;
  try {
    config = (await call('GetConfig')) ?? {};
  } catch (err) {
    console.error('Failed to get config', err);
    return;
  }
  await checkForUpdate(await currentVersion());
  await applyConfig(config);
  state.currentEmptyMsg = emptyMessageFor(config.mode, config.hotkey);
  refreshNoPlayersText();
  await loadKillers();
  updateSavePartyButton();
}

installAlert();
for (const nav of Object.keys(VIEWS)) byId(nav).addEventListener('click', () => showView(nav));
initPartyView();
initHistoryView();
initSettingsView();
initReviewsDialog();
initFlaggedAlerts();
onEvent('status', showStatus);
onEvent('scale_detected', showDetectedScale);
onEvent('player_flagged', showFlaggedPlayer);
// Something the user must know about this desktop (where the hotkey cannot be heard).
onEvent('notice', (text) => alert(text));
startUp();
