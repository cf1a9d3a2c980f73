// One page of a paged list answer, in one shape whatever the service called
// its figures.

const positive = (value) => {
  if (value === undefined || value === null || (typeof value === 'string' && value.trim() === '')) return 0
  const n = Number(value)
  return Number.isFinite(n) && n > 0 ? Math.floor(n) : 0
}

// An envelope (callApi) as { ok, code, reason, body, answer, items,
// currentPage, totalPage }. `list` names the list field (read from the top
// level or under `data`), or is a function (body, answer) giving the list.
// The current page is `current_page`, else `page`, else the one asked for;
// the total is `total_page`, else `totalPage`, else the current page (one
// page).
export function readPage(envelope, { list, requested = 1 }) {
  const { body, answer } = envelope
  const found = typeof list === 'function' ? list(body, answer) : body[list]
  const currentPage = positive(body.current_page) || positive(body.page) || requested
  const totalPage = positive(body.total_page) || positive(body.totalPage) || currentPage
  return { ...envelope, items: Array.isArray(found) ? found : [], currentPage, totalPage }
}
