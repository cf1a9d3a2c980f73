// The journal as one versioned JSON file, and what importing one changes.
// Reading rebuilds every row and refuses a file it cannot read at all, so a
// refused file changes nothing; merging adds no answer twice and keeps the
// newer of two copies of a question's schedule.

export const JOURNAL_FORMAT = 'kavio-journal'
export const JOURNAL_VERSION = 1

export const IMPORT_TEXTS = Object.freeze({
  unreadable: '无法读取这个文件：它不是 Kavio 的学习记录',
  newer: '这份学习记录来自更新版本的 Kavio，无法导入',
  broken: '这份学习记录已损坏，无法导入',
  otherAccount: '这份学习记录属于另一个账号，无法导入',
  tooLarge: '这个文件太大（超过 20 MB），不是 Kavio 的学习记录',
})

export function journalFileName(now) {
  const d = new Date(now)
  const two = (n) => String(n).padStart(2, '0')
  return `kavio-journal-${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}.json`
}

export function exportDocument({ account, answers, questions, cards, now }) {
  return {
    format: JOURNAL_FORMAT,
    version: JOURNAL_VERSION,
    account,
    exported_at: now,
    // `seq` is this machine's order only; `key` names an answer everywhere
    answers: answers.map(({ seq: _seq, ...answer }) => answer),
    questions,
    cards,
  }
}

// A file is text the learner picked, possibly made by hand or by someone
// else: nothing in it is trusted. Each row is rebuilt from the fields it may
// have, with their types and ranges; a row that cannot be rebuilt is
// refused and counted, and nothing outside these fields (this machine's
// `seq`, the outbox's fields, an object's prototype) ever reaches the store.
export const MAX_FILE_CHARS = 20 * 1024 * 1024

const DAY = 86400000
// the journal did not exist before this; a time outside is no answer's
const EARLIEST = Date.UTC(2000, 0, 1)
// ts-fsrs schedules at most 36500 days ahead
const LATEST_DUE_DAYS = 36500 + 2
const MAX_KEY = 128
const MAX_ANSWER = 20000
const MAX_TITLE = 200
const MAX_NAME = 64
const MAX_TEXT = 2 * 1024 * 1024
const MAX_DEPTH = 12
const MAX_ITEMS = 5000

// keys that would reach an object's prototype if ever assigned
const UNSAFE_KEYS = new Set(['__proto__', 'constructor', 'prototype'])
const own = (obj, name) => (Object.prototype.hasOwnProperty.call(obj, name) ? obj[name] : undefined)

const isObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value)
const isString = (value, max) => typeof value === 'string' && value.length <= max
const isInt = (value, min, max) => Number.isSafeInteger(value) && value >= min && value <= max
const isNumber = (value, min, max) => typeof value === 'number' && Number.isFinite(value) && value >= min && value <= max
// question ids as the service gives them: positive integers, or short names
const isId = (value) => isInt(value, 1, Number.MAX_SAFE_INTEGER) || (isString(value, MAX_NAME) && /^[\w-]+$/.test(value))
const isTime = (value, latest) => isInt(value, EARLIEST, latest)

// A refused row throws this; the rest of the file goes on.
const REFUSE = Symbol('refused row')
function need(ok) {
  if (!ok) throw REFUSE
}

// JSON-like data (a question's copy as it was shown), rebuilt: plain
// objects and arrays of strings, finite numbers, booleans and null, within
// bounds; other values and unsafe keys are left out.
function plainData(value, depth = 0) {
  if (value === null || typeof value === 'boolean') return value
  if (typeof value === 'number') return Number.isFinite(value) ? value : undefined
  if (typeof value === 'string') return value.length <= MAX_TEXT ? value : undefined
  if (depth >= MAX_DEPTH || typeof value !== 'object') return undefined
  if (Array.isArray(value)) {
    need(value.length <= MAX_ITEMS)
    return value.map((item) => plainData(item, depth + 1) ?? null)
  }
  const names = Object.keys(value)
  need(names.length <= MAX_ITEMS)
  const out = {}
  for (const name of names) {
    if (UNSAFE_KEYS.has(name) || name.length > MAX_TITLE) continue
    const item = plainData(value[name], depth + 1)
    if (item !== undefined) out[name] = item
  }
  return out
}

// The sequence an answer belongs to (see entry.js: the page kind, its
// title, the query values naming what was practised).
const CONTEXT_NAMES = ['method', 'examination_id', 'course_id', 'chapter_id', 'chapter_menu_id', 'paper_id', 'year_menu_id', 'exam_mode']
function context(value) {
  if (value === undefined || value === null) return {}
  need(isObject(value))
  const out = {}
  for (const [name, max] of [
    ['kind', MAX_NAME],
    ['title', MAX_TITLE],
  ]) {
    const item = own(value, name)
    if (item === undefined) continue
    need(isString(item, max))
    out[name] = item
  }
  for (const name of CONTEXT_NAMES) {
    const item = own(value, name)
    if (item === undefined) continue
    need(isString(item, MAX_NAME) || isNumber(item, -Number.MAX_SAFE_INTEGER, Number.MAX_SAFE_INTEGER))
    out[name] = item
  }
  return out
}

function answerRow(row, { now }) {
  need(isObject(row))
  const key = own(row, 'key')
  const at = own(row, 'at')
  const questionId = own(row, 'question_id')
  const answer = own(row, 'answer') ?? ''
  const right = own(row, 'right') ?? null
  need(isString(key, MAX_KEY) && key !== '' && isTime(at, now + DAY) && isId(questionId))
  need(isString(answer, MAX_ANSWER) && (right === null || typeof right === 'boolean'))
  return { key, at, question_id: questionId, answer, right, context: context(own(row, 'context')) }
}

function questionRow(row, { now }) {
  need(isObject(row))
  const id = own(row, 'id')
  const shownAt = own(row, 'shown_at')
  const record = own(row, 'record')
  need(isId(id) && isTime(shownAt, now + DAY) && isObject(record))
  // the copy names its own question
  return { id, shown_at: shownAt, record: { ...plainData(record), id }, context: context(own(row, 'context')) }
}

// A schedule as ts-fsrs reads it (a Card, times in ms): the state among
// New, Learning, Review and Relearning (0..3), and a memory state the
// scheduler accepts (stability 0.001..36500 with difficulty 1..10, or none
// yet for a New card), or it would refuse to work out the next one.
const STATES = new Set([0, 1, 2, 3])
function cardRow(row, { now }) {
  need(isObject(row))
  const field = (name) => own(row, name)
  const state = field('state')
  const fresh = state === 0
  const lastReview = field('last_review') ?? null
  const card = {
    question_id: field('question_id'),
    due: field('due'),
    stability: field('stability'),
    difficulty: field('difficulty'),
    elapsed_days: field('elapsed_days') ?? 0,
    scheduled_days: field('scheduled_days'),
    learning_steps: field('learning_steps') ?? 0,
    reps: field('reps'),
    lapses: field('lapses'),
    state,
    last_review: lastReview,
  }
  need(STATES.has(state) && isId(card.question_id) && isTime(card.due, now + LATEST_DUE_DAYS * DAY))
  const blank = fresh && card.stability === 0 && card.difficulty === 0
  need(blank || (isNumber(card.stability, 0.001, 36500) && isNumber(card.difficulty, 1, 10)))
  need(isInt(card.elapsed_days, 0, 36500 * 4) && isInt(card.scheduled_days, 0, 36500) && isInt(card.learning_steps, 0, 100))
  need(isInt(card.reps, 0, 1e7) && isInt(card.lapses, 0, card.reps))
  // the scheduler cannot go back in time: a review after this moment
  // would make the learner's next answer unschedulable
  need(lastReview === null ? fresh : isTime(lastReview, now))
  return card
}

// The rows of `rows` that rebuild, and how many did not.
function rebuilt(rows, rebuild, options) {
  const taken = []
  let refused = 0
  for (const row of rows) {
    try {
      taken.push(rebuild(row, options))
    } catch (error) {
      if (error !== REFUSE) throw error
      refused += 1
    }
  }
  return { taken, refused }
}

// { ok: true, journal, refused } or { ok: false, reason } for a file's
// text: `refused` counts the rows left out. A file of which no row could be
// taken is refused whole.
export function readJournalFile(text, account, { now = Date.now() } = {}) {
  if (typeof text !== 'string') return { ok: false, reason: IMPORT_TEXTS.unreadable }
  if (text.length > MAX_FILE_CHARS) return { ok: false, reason: IMPORT_TEXTS.tooLarge }
  let doc
  try {
    doc = JSON.parse(text)
  } catch {
    return { ok: false, reason: IMPORT_TEXTS.unreadable }
  }
  if (!isObject(doc) || own(doc, 'format') !== JOURNAL_FORMAT) return { ok: false, reason: IMPORT_TEXTS.unreadable }
  const version = own(doc, 'version')
  if (!Number.isInteger(version) || version < 1) return { ok: false, reason: IMPORT_TEXTS.broken }
  if (version > JOURNAL_VERSION) return { ok: false, reason: IMPORT_TEXTS.newer }
  if (own(doc, 'account') !== account) return { ok: false, reason: IMPORT_TEXTS.otherAccount }
  const lists = ['answers', 'questions', 'cards'].map((name) => own(doc, name))
  if (!lists.every(Array.isArray)) return { ok: false, reason: IMPORT_TEXTS.broken }
  const options = { now }
  const [answers, questions, cards] = lists.map((rows, i) => rebuilt(rows, [answerRow, questionRow, cardRow][i], options))
  const refused = answers.refused + questions.refused + cards.refused
  const taken = answers.taken.length + questions.taken.length + cards.taken.length
  if (taken === 0 && refused > 0) return { ok: false, reason: IMPORT_TEXTS.broken }
  return { ok: true, journal: { answers: answers.taken, questions: questions.taken, cards: cards.taken }, refused }
}

// What the learner is told after an import: the answers it added and the
// rows it left out.
export function importOutcome({ added, refused }) {
  const taken = `已导入 ${added} 条答题记录`
  return refused > 0 ? { partial: true, text: `${taken}；另有 ${refused} 条记录内容有误，未导入` } : { partial: false, text: taken }
}

// What an import writes, given what the journal holds: `hasAnswer(key)`,
// `questionOf(id)` and `cardOf(id)` (undefined when absent). Answers already
// held (or twice in the file) are skipped; a question's copy is taken when
// none is held or the file's was shown later; a schedule when none is held
// or the file's was reviewed later.
export function mergePlan(journal, { hasAnswer, questionOf, cardOf }) {
  const seen = new Set()
  const answers = []
  for (const answer of [...journal.answers].sort((a, b) => a.at - b.at)) {
    if (seen.has(answer.key) || hasAnswer(answer.key)) continue
    seen.add(answer.key)
    answers.push(answer)
  }
  const newer = (held, given, field) => !held || (Number(given[field]) || 0) > (Number(held[field]) || 0)
  const questions = journal.questions.filter((q) => newer(questionOf(q.id), q, 'shown_at'))
  const cards = journal.cards.filter((c) => newer(cardOf(c.question_id), c, 'last_review'))
  return { answers, questions, cards }
}
