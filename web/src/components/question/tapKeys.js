// Option rows hold rich text (which may hold pictures and links), so they
// are not <button>s; they take Enter and Space like one.
export function isActivationKey(event) {
  return event.key === 'Enter' || event.key === ' ' || event.key === 'Spacebar'
}
