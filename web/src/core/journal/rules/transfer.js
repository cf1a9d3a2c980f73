// The journal as one versioned JSON file, and what importing one changes.
// Reading refuses anything it cannot take whole, so a refused file changes
// nothing; merging adds no answer twice and keeps the newer of two copies
// of a question's schedule.

export const JOURNAL_FORMAT = 'kavio-journal'
export const JOURNAL_VERSION = 1

export const IMPORT_TEXTS = Object.freeze({
  unreadable: '无法读取这个文件：它不是 Kavio 的学习记录',
  newer: '这份学习记录来自更新版本的 Kavio，无法导入',
  broken: '这份学习记录已损坏，无法导入',
  otherAccount: '这份学习记录属于另一个账号，无法导入',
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

const isObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value)
const isId = (value) => (typeof value === 'string' && value !== '') || Number.isFinite(value)
const isTime = (value) => Number.isFinite(value) && value >= 0

const validAnswer = (a) => isObject(a) && typeof a.key === 'string' && a.key !== '' && isId(a.question_id) && isTime(a.at)
const validQuestion = (q) => isObject(q) && isId(q.id) && isObject(q.record)
const validCard = (c) => isObject(c) && isId(c.question_id) && isTime(c.due)

// { ok: true, journal } or { ok: false, reason } for a file's text.
export function readJournalFile(text, account) {
  let doc
  try {
    doc = JSON.parse(text)
  } catch {
    return { ok: false, reason: IMPORT_TEXTS.unreadable }
  }
  if (!isObject(doc) || doc.format !== JOURNAL_FORMAT) return { ok: false, reason: IMPORT_TEXTS.unreadable }
  if (!Number.isInteger(doc.version) || doc.version < 1) return { ok: false, reason: IMPORT_TEXTS.broken }
  if (doc.version > JOURNAL_VERSION) return { ok: false, reason: IMPORT_TEXTS.newer }
  if (doc.account !== account) return { ok: false, reason: IMPORT_TEXTS.otherAccount }
  const { answers, questions, cards } = doc
  if (!Array.isArray(answers) || !Array.isArray(questions) || !Array.isArray(cards)) return { ok: false, reason: IMPORT_TEXTS.broken }
  if (!answers.every(validAnswer) || !questions.every(validQuestion) || !cards.every(validCard)) return { ok: false, reason: IMPORT_TEXTS.broken }
  return { ok: true, journal: { answers, questions, cards } }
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
