// Every colour of the client is a token of styles/tokens.css, so that night
// mode (one attribute on the document) reaches every page, panel and bar.
// These rules read the source files themselves.
import { describe, it, expect } from 'vitest'
import { readFileSync, readdirSync, statSync } from 'node:fs'
import { join, relative, extname, dirname, resolve } from 'node:path'
import { fileURLToPath } from 'node:url'

const SRC = resolve(dirname(fileURLToPath(import.meta.url)), '../../../src')
const STYLES = join(SRC, 'styles')
const TOKENS = readFileSync(join(STYLES, 'tokens.css'), 'utf8')

function sourceFiles(dir, out = []) {
  for (const name of readdirSync(dir)) {
    const path = join(dir, name)
    if (statSync(path).isDirectory()) {
      if (path !== STYLES) sourceFiles(path, out)
    } else if (['.vue', '.js', '.mjs', '.css', '.html'].includes(extname(name))) out.push(path)
  }
  return out
}

// CSS's named colours (the keywords that are not colours — transparent,
// currentColor, inherit — are allowed)
const NAMED = new Set(
  `aliceblue antiquewhite aqua aquamarine azure beige bisque black blanchedalmond blue blueviolet brown burlywood
  cadetblue chartreuse chocolate coral cornflowerblue cornsilk crimson cyan darkblue darkcyan darkgoldenrod darkgray
  darkgreen darkgrey darkkhaki darkmagenta darkolivegreen darkorange darkorchid darkred darksalmon darkseagreen
  darkslateblue darkslategray darkslategrey darkturquoise darkviolet deeppink deepskyblue dimgray dimgrey dodgerblue
  firebrick floralwhite forestgreen fuchsia gainsboro ghostwhite gold goldenrod gray green greenyellow grey honeydew
  hotpink indianred indigo ivory khaki lavender lavenderblush lawngreen lemonchiffon lightblue lightcoral lightcyan
  lightgoldenrodyellow lightgray lightgreen lightgrey lightpink lightsalmon lightseagreen lightskyblue lightslategray
  lightslategrey lightsteelblue lightyellow lime limegreen linen magenta maroon mediumaquamarine mediumblue
  mediumorchid mediumpurple mediumseagreen mediumslateblue mediumspringgreen mediumturquoise mediumvioletred
  midnightblue mintcream mistyrose moccasin navajowhite navy oldlace olive olivedrab orange orangered orchid
  palegoldenrod palegreen paleturquoise palevioletred papayawhip peachpuff peru pink plum powderblue purple
  rebeccapurple red rosybrown royalblue saddlebrown salmon sandybrown seagreen seashell sienna silver skyblue
  slateblue slategray slategrey snow springgreen steelblue tan teal thistle tomato turquoise violet wheat white
  whitesmoke yellow yellowgreen`.split(/\s+/),
)

// properties (CSS, style objects, SVG attributes) whose value holds a colour
const COLOUR_PROPERTY =
  /(?:^|[\s{;,"'(])((?:background(?:-color)?|color|border(?:-(?:top|right|bottom|left))?(?:-color)?|outline(?:-color)?|fill|stroke|box-shadow|text-shadow|caret-color|text-decoration(?:-color)?|column-rule(?:-color)?|accent-color|backgroundColor|borderColor|[a-zA-Z]*Color))\s*[:=]\s*(["'`]?)([^;"'`}\n]*)\2/g

const LITERAL = /(?<![\w&$-])#(?:[0-9a-fA-F]{8}|[0-9a-fA-F]{6}|[0-9a-fA-F]{3,4})(?![\w-])|\b(?:rgba?|hsla?|hwb|lab|lch|oklab|oklch)\(/g

// The colour literals of one file's text, as "line: text".
function colourLiterals(text) {
  const found = []
  const lineOf = (index) => text.slice(0, index).split('\n').length
  for (const match of text.matchAll(LITERAL)) found.push(`${lineOf(match.index)}: ${match[0]}`)
  for (const match of text.matchAll(COLOUR_PROPERTY)) {
    for (const word of match[3].toLowerCase().match(/[a-z]+/g) || []) {
      if (NAMED.has(word)) found.push(`${lineOf(match.index)}: ${match[1]} ${word}`)
    }
  }
  return found
}

// name → value of the custom properties set in one block of tokens.css
function block(selector) {
  const start = TOKENS.indexOf(`${selector} {`)
  const body = TOKENS.slice(start, TOKENS.indexOf('}', start))
  return new Map([...body.matchAll(/(--k-[\w-]+)\s*:\s*([^;]+);/g)].map((m) => [m[1], m[2].trim()]))
}
const DAY = block(':root')
const NIGHT = block(":root[data-theme='night']")

describe('colour tokens', () => {
  it.each([
    ['a hex colour', 'a { color: #3d79f4; }', 1],
    ['a short hex colour in a style object', "{ background: '#fff' }", 1],
    ['a functional colour', 'box-shadow: 0 1px 2px rgba(0, 0, 0, 0.1);', 1],
    ['a named colour', 'border: 1px solid white;', 1],
    ['a named colour in an SVG attribute', '<path fill="red" />', 1],
    ['a camel-case style key', "{ selectedColor: 'black' }", 1],
    ['a token', 'a { color: var(--k-accent); background: transparent; fill: currentColor; }', 0],
    ['a page address and an element id', "navigateTo('#/pages/home/index'); el.querySelector('#app')", 0],
    ['a word that names a colour outside a colour property', "const title = '白色'; const tan = Math.tan(1)", 0],
  ])('the scanner finds %s', (_, text, count) => {
    expect(colourLiterals(text)).toHaveLength(count)
  })

  it('no colour is written in web/src outside styles/', () => {
    const offences = []
    for (const file of sourceFiles(SRC)) {
      for (const hit of colourLiterals(readFileSync(file, 'utf8'))) offences.push(`${relative(SRC, file)}:${hit}`)
    }
    expect(offences).toEqual([])
  })

  it('every token the client reads is defined for the day', () => {
    const missing = new Set()
    for (const file of sourceFiles(SRC)) {
      for (const m of readFileSync(file, 'utf8').matchAll(/var\((--k-[\w-]+)/g)) if (!DAY.has(m[1])) missing.add(`${relative(SRC, file)}: ${m[1]}`)
    }
    expect([...missing]).toEqual([])
  })

  it('the night palette sets every colour token of the day palette, and nothing else', () => {
    const colourTokens = [...DAY].filter(([, value]) => /^(#|rgba?\(|var\()/.test(value)).map(([name]) => name)
    expect(colourTokens.filter((name) => !NIGHT.has(name))).toEqual([])
    expect([...NIGHT.keys()].filter((name) => !DAY.has(name))).toEqual([])
  })
})

// WCAG 2.1 contrast of two #rrggbb colours
function contrast(a, b) {
  const luminance = (hex) => {
    const [r, g, b] = [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16) / 255).map((c) => (c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4))
    return 0.2126 * r + 0.7152 * g + 0.0722 * b
  }
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x)
  return (hi + 0.05) / (lo + 0.05)
}

// a token's colour in a palette (night falls back to day), var() followed
function colourOf(palette, name) {
  const value = palette.get(name) ?? DAY.get(name)
  const ref = /^var\((--k-[\w-]+)\)$/.exec(value)
  return ref ? colourOf(palette, ref[1]) : value
}

describe('text contrast (WCAG 2.1 AA, 4.5:1) in both palettes', () => {
  // text token, and the tokens of the surfaces it is drawn on
  const PAIRS = [
    ['--k-accent-ink', ['--k-bg-surface', '--k-bg-page', '--k-accent-soft', '--k-q-bg-card']],
    ['--k-on-accent', ['--k-accent-fill', '--k-result-right-fill', '--k-result-wrong-fill', '--k-badge-fill', '--k-right-fill', '--k-wrong-fill']],
    ['--k-right-ink', ['--k-q-bg-card']],
    ['--k-wrong-ink', ['--k-q-bg-card']],
    ['--k-result-right', ['--k-bg-surface']],
    ['--k-result-wrong', ['--k-bg-surface']],
    ['--k-result-none', ['--k-bg-surface']],
    ['--k-card-none', ['--k-bg-surface']],
    ['--k-exam-right', ['--k-bg-surface']],
    ['--k-danger-ink', ['--k-bg-surface', '--k-accent-soft']],
    ['--k-signout-confirm', ['--k-bg-surface', '--k-bg-muted']],
    ['--k-signout-cancel', ['--k-bg-surface', '--k-bg-muted']],
    ['--k-text-soft', ['--k-bg-surface']],
    ['--k-text-faint', ['--k-bg-surface']],
  ]
  it.each([
    ['day', DAY],
    ['night', NIGHT],
  ])('by %s', (_, palette) => {
    const low = []
    for (const [text, surfaces] of PAIRS) {
      for (const surface of surfaces) {
        const ratio = contrast(colourOf(palette, text), colourOf(palette, surface))
        if (ratio < 4.5) low.push(`${text} on ${surface}: ${ratio.toFixed(2)}`)
      }
    }
    expect(low).toEqual([])
  })
})
