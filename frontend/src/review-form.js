// The review form of the match end: five stars, a comment and tag pills.
import { html } from './markup.js';
import { selectedTags } from './tags.js';

// A star control; ratingId names the control when the page must find it by identifier.
export function renderStars(ratingId = '') {
  const idAttr = ratingId ? html` id="${ratingId}"` : html``;
  const stars = [1, 2, 3, 4, 5].map(
    (n) =>
      html`<button type="button" class="star" data-action="set-rating" data-value="${n}" aria-label="${n} stars" aria-pressed="false">★</button>`,
  );
  return html`<div class="star-rating"${idAttr} data-rating="0" role="group" aria-label="Rating">${stars}</div>`;
}

export function renderComment(commentId = '') {
  const idAttr = commentId ? html` id="${commentId}"` : html``;
  return html`<textarea class="comment-input"${idAttr} rows="1" placeholder="Review (optional)" aria-label="Review comment"></textarea>`;
}

// Sets a star control to n stars: the first n stars light up.
export function setRating(star, n) {
  const control = star.closest('.star-rating');
  control.dataset.rating = String(n);
  control.querySelectorAll('.star').forEach((each, i) => {
    each.classList.toggle('active', i < n);
    each.setAttribute('aria-pressed', String(i < n));
  });
}

// The values of the form inside an element; zeros and empty texts when it holds none.
export function readReviewForm(form) {
  const rating = Number.parseInt(form?.querySelector('.star-rating')?.dataset.rating ?? '0', 10);
  return {
    rating: Number.isNaN(rating) ? 0 : rating,
    comment: (form?.querySelector('.comment-input')?.value ?? '').trim(),
    tags: selectedTags(form?.querySelector('.tags-container')),
  };
}

// A comment or tags without stars cannot be saved.
export function lacksRating(review) {
  return (review.comment !== '' || review.tags !== '') && review.rating === 0;
}
