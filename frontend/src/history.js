// The History view: the matches saved from this device, ten to a page, with the review
// saved for each player.
import { byId, html, elementFrom, formatDateTime } from './markup.js';
import { call, errorText } from './native.js';
import { renderTagPills } from './tags.js';

const PAGE_SIZE = 10;
const SURVIVOR_KEYS = ['survivor_1', 'survivor_2', 'survivor_3', 'survivor_4'];

let historyPage = 1;
// The nickname the list is filtered by; empty for every match.
let historySearch = '';

function pageCountOf(total) {
  const pages = Math.ceil(Number(total) / PAGE_SIZE);
  return pages > 0 ? pages : 1;
}

function showInList(markup) {
  byId('history-container').replaceChildren(...elementFrom(html`<div>${markup}</div>`).children);
}

// The review saved for a name in this match; names match in any letter case.
function renderReviewBox(reviews, name) {
  if (!Array.isArray(reviews) || reviews.length === 0 || !name || name === 'Empty') return html``;
  const wanted = name.toLowerCase();
  const review = reviews.find((each) => String(each.nickname ?? '').toLowerCase() === wanted);
  if (!review || (!review.rating && !review.comment && !review.tags)) return html``;
  return html`
    <div class="history-review">
      ${review.rating ? html`<strong class="history-rating">★ ${review.rating}</strong>` : html``}
      ${review.comment ? html`<div class="history-comment">${review.comment}</div>` : html``}
      ${renderTagPills(review.tags)}
    </div>`;
}

function renderPlayer(game, name) {
  return html`<div class="history-player"><strong>${name || 'Empty'}</strong>${renderReviewBox(game.reviews, name)}</div>`;
}

function renderGame(game) {
  return html`
    <div class="history-item">
      <div class="history-date">${formatDateTime(game.played_at)}</div>
      <div class="history-role role-killer">Killer</div>
      ${renderPlayer(game, game.killer)}
      <hr class="history-divider">
      <div class="history-role role-survivor">Survivors</div>
      <div class="history-survivors">${SURVIVOR_KEYS.map((key) => renderPlayer(game, game[key]))}</div>
    </div>`;
}

function showPager(page, pages) {
  byId('hist-page-info').textContent = `Page ${page} of ${pages}`;
  byId('hist-prev-btn').disabled = page <= 1;
  byId('hist-next-btn').disabled = page >= pages;
}

function fetchPage(page) {
  return historySearch ? call('SearchGamesHistory', historySearch, page) : call('GetGamesHistory', page);
}

export async function loadHistoryPage(page) {
  let answer;
  try {
    answer = await fetchPage(page);
  } catch (err) {
    console.error('Failed to load history:', err);
    showInList(html`<div class="history-error">Error: ${errorText(err)}</div>`);
    return;
  }
  historyPage = page;
  const games = Array.isArray(answer?.games) ? answer.games : [];
  if (games.length === 0) {
    const text = historySearch ? `No matches with a player named like “${historySearch}”.` : 'No history available.';
    showInList(html`<div class="muted centred">${text}</div>`);
    showPager(1, 1);
    return;
  }
  showInList(games.map(renderGame));
  showPager(page, pageCountOf(answer.total));
}

function search(event) {
  event?.preventDefault();
  historySearch = byId('history-search').value.trim();
  loadHistoryPage(1);
}

export function initHistoryView() {
  // Enter in the field submits the form; the button is not a submit button, so that the
  // Settings form's stays the page's only one.
  byId('history-search-form').addEventListener('submit', search);
  byId('history-search-btn').addEventListener('click', () => search());
  byId('hist-prev-btn').addEventListener('click', () => loadHistoryPage(historyPage - 1));
  byId('hist-next-btn').addEventListener('click', () => loadHistoryPage(historyPage + 1));
}
