// One review as shown on a card, in the killer card and in the reviews dialog.
import { html, formatDateTime } from './markup.js';
import { renderTagPills } from './tags.js';

export function renderReviewItem(review, label = '') {
  const labelText = label ? ` (${label})` : '';
  return html`
    <div class="review-item">
      <div class="review-meta"><span>★ ${review.rating}${labelText}</span><span>${formatDateTime(review.created_at)}</span></div>
      <div class="review-comment">${review.comment ?? ''}</div>
      ${renderTagPills(review.tags)}
    </div>`;
}

// The review worth showing first: the own one ("My review"), else the first ("Latest").
export function renderFeaturedReview(reviews) {
  const mine = reviews.find((review) => review.is_my_review === true);
  return mine ? renderReviewItem(mine, 'My review') : renderReviewItem(reviews[0], 'Latest');
}
