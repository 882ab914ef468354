// The Settings view: own nickname, detection mode, hotkey, interface scale, engine and
// the flagged-player alert.
import { byId } from './markup.js';
import { state, emptyMessageFor } from './state.js';
import { defaultHotkey } from './build-config.js';
import { call, errorText } from './native.js';
import { refreshNoPlayersText } from './party-view.js';
import { updateSavePartyButton } from './toolbar.js';

const SAVED_NOTICE_MS = 3000;
let savedNoticeTimer = 0;

function showMyNickname(nickname) {
  state.myNickname = nickname;
  byId('display-nickname').textContent = nickname || 'Not set';
}

function onModeChange() {
  const auto = byId('input-mode').value === 'auto';
  byId('group-hotkey').hidden = auto;
  byId('group-uxscale').hidden = !auto;
}

// Selects a value, falling back when the select has no such option.
function selectValue(select, value, fallback) {
  select.value = String(value);
  if (select.selectedIndex < 0) select.value = fallback;
}

async function setupOcrEngineSelect(config) {
  let available = false;
  try {
    available = (await call('IsPaddleOCRAvailable')) === true;
  } catch (err) {
    console.error('Failed to check PaddleOCR availability', err);
  }
  const select = byId('input-ocr-engine');
  select.querySelector('option[value="paddleocr"]').disabled = !available;
  byId('ocr-engine-notice').hidden = available;
  let engine = config.ocr_engine || 'tesseract';
  if (engine === 'paddlellm' || (engine === 'paddleocr' && !available)) engine = 'tesseract';
  selectValue(select, engine, 'tesseract');
}

// Fills the form and the page state from the configuration at start-up.
export async function applyConfig(config) {
  showMyNickname(config.my_nickname || '');
  byId('input-nickname').value = state.myNickname;
  selectValue(byId('input-mode'), config.mode || 'hotkey', 'hotkey');
  state.currentMode = byId('input-mode').value;
  byId('input-hotkey').value = config.hotkey || defaultHotkey;
  selectValue(byId('input-uxscale'), config.ux_scale || 100, '100');
  onModeChange();
  byId('input-alerts').checked = config.flagged_alerts !== 'off';
  selectValue(byId('input-alert-threshold'), config.alert_threshold || 2, '2');
  await setupOcrEngineSelect(config);
}

function flashSaved() {
  const notice = byId('profile-save-msg');
  notice.classList.add('visible');
  clearTimeout(savedNoticeTimer);
  savedNoticeTimer = setTimeout(() => notice.classList.remove('visible'), SAVED_NOTICE_MS);
}

async function saveSettings(event) {
  event.preventDefault();
  const nickname = byId('input-nickname').value.trim();
  const mode = byId('input-mode').value;
  const hotkey = byId('input-hotkey').value.trim();
  const scale = Number.parseInt(byId('input-uxscale').value, 10);
  const engine = byId('input-ocr-engine').value;
  if (!nickname) return;
  const alertsOn = byId('input-alerts').checked;
  const threshold = Number.parseInt(byId('input-alert-threshold').value, 10);
  try {
    await call('UpdateAlertSettings', alertsOn, threshold);
    await call('SaveMyNickname', nickname);
    await call('UpdateConfig', mode, hotkey, scale, engine);
  } catch (err) {
    alert(`Failed to save settings: ${errorText(err)}`);
    return;
  }
  showMyNickname(nickname);
  state.currentMode = mode;
  state.isPartySaved = false;
  state.currentEmptyMsg = emptyMessageFor(mode, hotkey);
  refreshNoPlayersText();
  updateSavePartyButton();
  flashSaved();
}

// Handles "scale_detected": the game's own interface scale, found on screen and already
// saved in the settings, replaces the one the selector shows.
export function showDetectedScale(scale) {
  selectValue(byId('input-uxscale'), scale, byId('input-uxscale').value);
}

export function initSettingsView() {
  byId('input-mode').addEventListener('change', onModeChange);
  byId('profile-form').addEventListener('submit', saveSettings);
}
