// Times as the client writes them.
const two = (n) => String(n).padStart(2, '0')

// "2024/01/05 07:08:09": all but the year with two digits.
export function formatTime(date) {
  const d = date instanceof Date ? date : new Date(date)
  return `${d.getFullYear()}/${two(d.getMonth() + 1)}/${two(d.getDate())} ${two(d.getHours())}:${two(d.getMinutes())}:${two(d.getSeconds())}`
}
