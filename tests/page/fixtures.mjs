// Records as the application sends them to the page.

export const HOSTILE = '<img src=x onerror=alert(1)>';

export function review(fields = {}) {
  return {
    id: 1, player_id: 1, rating: 4, comment: 'Solid teammate', is_my_review: false,
    created_at: '2026-12-01T18:30:00Z', nickname: 'PLAYER', role: 'survivor', tags: '1,4', ...fields,
  };
}

export function player(nickname, fields = {}) {
  return {
    nickname, avg_rating_killer: 0, avg_rating_survivor: 0, killer_reviews: [], survivor_reviews: [],
    character: 'DWIGHT FAIRFIELD', is_anonymous: false, ...fields,
  };
}

// Four players: ALPHA with reviews, BRAVO unknown, the user, and an anonymous one.
export function lobby() {
  return [
    player('ALPHA', {
      character: 'MEG THOMAS', avg_rating_survivor: 4.25, avg_rating_killer: 3,
      survivor_reviews: [review({ nickname: 'ALPHA' }), review({ nickname: 'ALPHA', rating: 5, comment: 'Mine', is_my_review: true, tags: '2' })],
      killer_reviews: [review({ nickname: 'ALPHA', role: 'killer', rating: 3, comment: 'Camped a bit', tags: '14' })],
    }),
    player('BRAVO', { character: 'UNKNOWN' }),
    player('MEMYSELF', { character: 'CLAUDETTE MOREL' }),
    player('JAKE PARK', { character: 'JAKE PARK', is_anonymous: true }),
  ];
}

export function game(fields = {}) {
  return {
    id: 1, played_at: '2026-12-10T20:15:00Z', survivor_1: 'ALPHA', survivor_2: 'BRAVO',
    survivor_3: 'MEMYSELF', survivor_4: '', killer: 'KILLERMAN', my_nickname: 'MEMYSELF', reviews: [], ...fields,
  };
}
