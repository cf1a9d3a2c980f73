// Night mode before the first paint (core/nightMode.js keeps it from then
// on). A plain blocking script, loaded by index.html ahead of the client, so
// the page never flashes its day palette; a file of its own because the
// client's content policy runs no inline script. The stored setting is JSON,
// so "true" is on.
try {
  if (localStorage.getItem('training_question_light_model') === 'true') document.documentElement.setAttribute('data-theme', 'night')
} catch {
  // no storage: the day palette
}
