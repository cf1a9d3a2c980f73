// The stem with its number: "12、" goes inside the first paragraph when the
// stem starts with one, so that the number and the text share a line.
const escape = (value) => String(value).replace(/[&<>"']/g, (ch) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' })[ch])

export function numberedStemHtml(title, number) {
  const mark = `<span class="q-stem-no">${escape(number)}、</span>`
  const html = title === undefined || title === null ? '' : String(title)
  const lead = /^\s*<(p|div)(\s[^>]*)?>/i.exec(html)
  if (lead) return html.slice(0, lead[0].length) + mark + html.slice(lead[0].length)
  return mark + html
}
