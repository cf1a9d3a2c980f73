// Text files in and out of a plain browser: the download and the file
// input. Apart from the platform object so the entry script does not carry
// them; only the settings page's journal rows use them.
// A text file handed to the browser's download (outside the desktop host).
export function downloadTextFile(name, text, type = 'application/json') {
  const doc = globalThis.document
  const url = URL.createObjectURL(new Blob([text], { type }))
  const link = doc.createElement('a')
  link.href = url
  link.download = name
  link.style.display = 'none'
  doc.body.appendChild(link)
  link.click()
  link.remove()
  setTimeout(() => URL.revokeObjectURL(url), 0)
}

// The browser's file choice: the chosen file's text, or null when none was
// chosen.
export function pickTextFile(accept = '.json,application/json') {
  const doc = globalThis.document
  return new Promise((resolve, reject) => {
    const input = doc.createElement('input')
    input.type = 'file'
    input.accept = accept
    input.style.display = 'none'
    const done = () => input.remove()
    input.addEventListener('change', () => {
      const file = input.files?.[0]
      done()
      if (!file) resolve(null)
      else file.text().then(resolve, reject)
    })
    input.addEventListener('cancel', () => {
      done()
      resolve(null)
    })
    doc.body.appendChild(input)
    input.click()
  })
}
