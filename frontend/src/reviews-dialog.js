// The reviews dialog: every review of one player in one role, ten to a page, filtered to
// the own reviews or to one star rating.
import { byId, html, elementFrom } from './markup.js';
import { state } from './state.js';
import { renderReviewItem } from './review-item.js';

const PAGE_SIZE = 10;

const dialog = {
  modalNickname: '',
  modalRole: 'survivor',
  modalReviews: [],
  modalPage: 1,
};

function pageCount() {
  return Math.max(1, Math.ceil(dialog.modalReviews.length / PAGE_SIZE));
}

function renderModalPage() {
  const start = PAGE_SIZE * (dialog.modalPage - 1);
  const shown = dialog.modalReviews.slice(start, start + PAGE_SIZE);
  const pages = pageCount();
  const items = shown.length
    ? shown.map((review) => renderReviewItem(review))
    : html`<div class="muted centred">No reviews match the filters.</div>`;
  byId('modal-reviews-list').replaceChildren(...elementFrom(html`<div>${items}</div>`).children);
  byId('page-indicator').textContent = `Page ${dialog.modalPage} of ${pages} (${dialog.modalReviews.length} total)`;
  byId('btn-prev-page').disabled = dialog.modalPage <= 1;
  byId('btn-next-page').disabled = dialog.modalPage >= pages;
}

function applyModalFilters() {
  const player = state.playersByNickname.get(dialog.modalNickname);
  if (!player) return;
  const all = player[dialog.modalRole === 'killer' ? 'killer_reviews' : 'survivor_reviews'];
  const mineOnly = byId('filter-mine').checked;
  const rating = Number.parseInt(byId('filter-rating').value, 10);
  dialog.modalReviews = (Array.isArray(all) ? all : []).filter(
    (review) => (!mineOnly || review.is_my_review === true) && (!(rating > 0) || review.rating === rating),
  );
  dialog.modalPage = 1;
  renderModalPage();
}

// What had the focus before the dialog opened, to give it back on closing.
let openedFrom = null;

function closeModal() {
  byId('reviews-modal').classList.add('hidden');
  if (openedFrom?.isConnected) openedFrom.focus();
  openedFrom = null;
}

export function openModal(nickname, role) {
  dialog.modalNickname = nickname;
  dialog.modalRole = role;
  byId('modal-player-name').textContent = `Reviews for ${nickname} (${role === 'killer' ? 'Killer' : 'Survivor'})`;
  openedFrom = document.activeElement;
  byId('reviews-modal').classList.remove('hidden');
  applyModalFilters();
  byId('modal-close').focus();
}

function turnPage(step) {
  const page = dialog.modalPage + step;
  if (page < 1 || page > pageCount()) return;
  dialog.modalPage = page;
  renderModalPage();
}

export function initReviewsDialog() {
  byId('modal-close').addEventListener('click', closeModal);
  byId('reviews-modal').addEventListener('keydown', (event) => {
    if (event.key === 'Escape') closeModal();
  });
  byId('filter-mine').addEventListener('change', applyModalFilters);
  byId('filter-rating').addEventListener('change', applyModalFilters);
  byId('btn-prev-page').addEventListener('click', () => turnPage(-1));
  byId('btn-next-page').addEventListener('click', () => turnPage(1));
}
