// The banner that offers another version: installed by the application, or fetched by
// hand from the project's web page.
import { byId, html, elementFrom } from './markup.js';
import { call, openURL, errorText } from './native.js';
import { projectUrl } from './build-config.js';

async function startUpdate(downloadUrl) {
  const button = byId('update-btn');
  button.disabled = true;
  button.textContent = 'Downloading update...';
  try {
    // On success the application replaces itself and ends: no answer comes.
    await call('ApplyUpdate', downloadUrl);
  } catch (err) {
    alert(`Failed to update: ${errorText(err)}`);
    button.disabled = false;
    button.textContent = 'Automatic update';
  }
}

export function showUpdateBanner(info) {
  const notes = String(info.release_notes ?? '').replace(/\r\n?/g, '\n');
  const banner = elementFrom(html`
    <div id="update-banner" class="update-banner" role="status">
      <div class="update-info">
        <strong>New version available! (${info.latest_version})</strong>
        <div class="update-notes">${notes}</div>
      </div>
      <div class="update-actions">
        <button type="button" id="update-btn" class="update-btn">Automatic update</button>
        <button type="button" class="update-btn update-btn-manual">Manual update</button>
      </div>
    </div>`);
  banner.querySelector('#update-btn').addEventListener('click', () => startUpdate(info.download_url));
  banner.querySelector('.update-btn-manual').addEventListener('click', () => openURL(projectUrl));
  document.body.prepend(banner);
  keepLayoutBelow(banner);
}

// The banner cannot be closed, so the layout moves below it instead of lying under it
// for the rest of the session (the toolbar's buttons would be out of reach).
function keepLayoutBelow(banner) {
  const follow = () => document.body.style.setProperty('--banner-height', `${banner.offsetHeight}px`);
  new ResizeObserver(follow).observe(banner);
  follow();
}
