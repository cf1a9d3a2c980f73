// The structure rules of rules.js over the client's source, where each finds
// nothing, and over a tree built to break them (fixtures/broken), where each
// finds exactly its breaks: a rule that cannot fail shows up there.
import { describe, expect, it } from 'vitest'
import { dirname, resolve } from 'node:path'
import { fileURLToPath } from 'node:url'
import { readTree, lex } from './tree.js'
import {
  endpointsOutsideApi,
  impureImportsOfPureModules,
  sharedGlobalsInViews,
  unscopedStyles,
  STYLES_STILL_REACHING_OUT,
  isDeclaredPure,
  looksLikeEndpoint,
  platformRequestsOutsideApi,
  reExportsAcrossLayers,
} from './rules.js'

const HERE = dirname(fileURLToPath(import.meta.url))
const source = readTree(resolve(HERE, '../../../src'))
const broken = readTree(resolve(HERE, 'fixtures/broken'))

const RULES = [
  [
    'no re-export across layers',
    reExportsAcrossLayers,
    ['core/api/call.js re-exports core/request.js (core/api → the request layer)', 'pages/home/index.vue re-exports components/card.js (pages → components)'],
  ],
  [
    'platform.request and platform.uploadFile only in core/api and the request layer',
    platformRequestsOutsideApi,
    ['core/webview.js calls platform.request', 'core/webview.js calls platform.uploadFile'],
  ],
  [
    'service endpoints named only in core/api',
    endpointsOutsideApi,
    ["components/NoteDrawer.vue names the endpoint 'user_notes/update_image'", "core/webview.js names the endpoint '/wxcx/questions/answer_question'"],
  ],
  [
    'the modules called pure import nothing that acts, however indirectly',
    impureImportsOfPureModules,
    [
      'core/engine/index.js → core/ui.js (core/engine/index.js is pure)',
      'core/exams.js → core/api/call.js → framework/platform/index.js (core/exams.js is pure)',
      'core/exams.js → core/api/call.js → core/request.js (core/exams.js is pure)',
    ],
  ],
  [
    'pages and components share no global state',
    sharedGlobalsInViews,
    [
      "pages/home/state.js uses the app record's globalData",
      "pages/home/state.js uses the app record's globalData",
      'pages/home/state.js sets window.lastHome',
    ],
  ],
  [
    'a style reaches only its own markup: scoped, or of its own block',
    (tree) => unscopedStyles(tree).filter((finding) => !STYLES_STILL_REACHING_OUT.some((path) => finding.startsWith(`${path}:`))),
    ['components/Badge.vue: .q-mark (+2) outside .k-badge, unscoped'],
  ],
]

describe.each(RULES)('%s', (_, rule, breaks) => {
  it('holds in the source tree', () => expect(rule(source)).toEqual([]))
  it('finds each break of the broken tree', () => expect(rule(broken)).toEqual(breaks))
})

describe('the styles not yet scoped', () => {
  it('each still reaches outside its block (a fixed one leaves the list)', () => {
    const findings = unscopedStyles(source)
    for (const path of STYLES_STILL_REACHING_OUT)
      expect(
        findings.some((finding) => finding.startsWith(`${path}:`)),
        path,
      ).toBe(true)
  })
})

describe('the declared pure modules', () => {
  it.each([
    ['core/engine/answering.js', true],
    ['core/practice/sequence.js', true],
    ['core/exams.js', true],
    ['pages/home/model.js', true],
    ['core/examFlows.js', false],
    ['pages/home/index.vue', false],
    ['pages/home/parts/model.js', false],
  ])('%s: %s', (path, pure) => expect(isDeclaredPure(path)).toBe(pure))

  it('name files that exist', () => {
    for (const path of [
      'core/engine/index.js',
      'core/exams.js',
      'core/practice/sequence.js',
      'core/discussion/comments.js',
      'core/values.js',
      'pages/user_orders/model.js',
    ])
      expect(
        source.some((file) => file.path === path && isDeclaredPure(path)),
        path,
      ).toBe(true)
  })
})

describe('reading a file', () => {
  it('splits strings from code and drops comments and regular expressions', () => {
    const { strings, code, plain } = lex(
      ["const a = 'x/y' // 'commented/out'", '/* "block/comment" */ const b = `t/${a}`', 'const c = /it\'s/g.test(d / 2) ? "q\\"uote" : \'\''].join('\n'),
    )
    expect(strings).toEqual(['x/y', 't/${a}', 'q"uote', ''])
    expect(code).not.toMatch(/commented|block|it's/)
    expect(plain).toContain("'x/y'")
    expect(plain).not.toMatch(/commented|block/)
  })

  it.each([
    ['questions/answer_question', true],
    ['user_comment_replies/update_image', true],
    ['home_uni/check_update_v2', true],
    ['/api/devices/active', true],
    ['wxcx/categories/menu_v2', true],
    ['image/webp', false],
    ['application/json', false],
    ['/pages/mine/index', false],
    ['/proxy/image', false],
    ['/api/', false],
    ['a/b c', false],
  ])('%s looks like an endpoint: %s', (value, expected) => expect(looksLikeEndpoint(value)).toBe(expected))
})
