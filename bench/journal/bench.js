// Runs in the browser page: the journal's own store (web/src/core/journal)
// against bare IndexedDB on the same rows, side by side. Exposes
// window.journalBench = { seed(answers, questions), round(), firstDraw() }.
import uPlot from '/web/node_modules/uplot/dist/uPlot.esm.js'
import { openDatabase } from '/web/src/framework/platform/database.js'
import { createJournalStore } from '/web/src/core/journal/store.js'
import { journalOpener } from '/web/src/core/journal/schema.js'
import { rescheduled } from '/web/src/core/journal/rules/due.js'
import { dueToday } from '/web/src/core/journal/rules/due.js'
import { drawCharts, statsView } from '/web/src/pages/journal_stats/model.js'

// the journal's own store, as the client makes it (no session, no service)
const store = createJournalStore({ openDb: journalOpener(openDatabase), channel: null })

const ACCOUNT = 'bench'
const DAY = 86400000
const now = Date.now()

const request = (r) => new Promise((resolve, reject) => ((r.onsuccess = () => resolve(r.result)), (r.onerror = () => reject(r.error))))
const done = (tx) => new Promise((resolve, reject) => ((tx.oncomplete = resolve), (tx.onerror = tx.onabort = () => reject(tx.error))))

let bare
let serial = 0

function record(id) {
  return {
    id,
    index: 0,
    style_type: 'ATEST',
    question: `<p>题干 ${id}：下列说法正确的是</p>`,
    selected_items: ['A', 'B', 'C', 'D', 'E'].map((o) => ({
      option: o,
      title: `选项 ${o} 的内容`,
    })),
    answer: 'A',
    explain: `<p>解析 ${id}</p>`,
  }
}
function answerRow(id, at) {
  serial += 1
  return {
    key: `${at}:${id}:${serial}`,
    at,
    question_id: id,
    answer: 'B',
    right: false,
    context: {
      kind: 'practice',
      title: `第${id % 40}章`,
      method: 'chapter_questions',
      chapter_menu_id: id % 40,
    },
  }
}

// The same rows in the journal and, for the bare passes, in a bare database
// with the stores the journal keeps them in.
async function seed(answers, questions) {
  const db = await store.journalDb(ACCOUNT)
  bare = await request(
    Object.assign(indexedDB.open('bench-bare', 1), {
      onupgradeneeded: (e) => {
        const d = e.target.result
        d.createObjectStore('answers', { keyPath: 'seq', autoIncrement: true })
        d.createObjectStore('questions', { keyPath: 'id' })
      },
    }),
  )
  const batch = 5000
  for (let start = 0; start < answers; start += batch) {
    const rows = []
    for (let i = start; i < Math.min(answers, start + batch); i += 1) {
      const id = i % questions
      const row = answerRow(id, now - Math.floor((i / answers) * 30 * DAY))
      row.right = i % 3 !== 0
      rows.push(row)
    }
    const tx = db.transaction(['answers'], 'readwrite')
    const btx = bare.transaction(['answers'], 'readwrite')
    for (const row of rows) {
      tx.objectStore('answers').add(row)
      btx.objectStore('answers').add(row)
    }
    await Promise.all([tx.done, done(btx)])
  }
  const tx = db.transaction(['questions'], 'readwrite')
  const btx = bare.transaction(['questions'], 'readwrite')
  for (let id = 0; id < questions; id += 1) {
    const card = {
      question_id: id,
      due: now + ((id % 60) - 20) * DAY,
      stability: 3,
      difficulty: 5,
      elapsed_days: 1,
      scheduled_days: 3,
      learning_steps: 0,
      reps: 2,
      lapses: 1,
      state: 2,
      last_review: now - DAY,
    }
    const row = { id, shown_at: now, record: record(id), context: {}, card }
    tx.objectStore('questions').put(row)
    btx.objectStore('questions').put(row)
  }
  await Promise.all([tx.done, done(btx)])
  // what a page pays once: home's count reads every schedule into memory,
  // where each answer after finds the one it builds on
  return {
    bareGetAll: await timed(() => request(bare.transaction('questions').objectStore('questions').getAll())),
    firstCount: await timed(() => store.countDue(ACCOUNT, Date.now())),
  }
}

function bareCursorPass(names) {
  return new Promise((resolve, reject) => {
    const tx = bare.transaction(names)
    let n = 0
    for (const name of names) {
      tx.objectStore(name).openCursor().onsuccess = (e) => {
        const cursor = e.target.result
        if (cursor) {
          n += cursor.value ? 1 : 0
          cursor.continue()
        }
      }
    }
    tx.oncomplete = () => resolve(n)
    tx.onerror = () => reject(tx.error)
  })
}

// One bare getAll of every row of `name`: what reading them costs at least.
const bareGetAll = (name) => request(bare.transaction(name).objectStore(name).getAll())

// The statistics' kept tally removed, as before the first look ever.
async function forgetTally() {
  const db = await store.journalDb(ACCOUNT)
  await db.delete('questions', ['tally'])
}
// The tally is kept after the figures are drawn: the next readwrite
// transaction on its store waits for that.
async function tallyKept() {
  const db = await store.journalDb(ACCOUNT)
  await db.transaction('questions', 'readwrite').done
}

// The statistics page's first draw, in a page just opened: the figures read
// off the journal, the page's view of them and its two charts drawn.
async function firstDraw() {
  const start = performance.now()
  const figures = await store.journalFigures(ACCOUNT, Date.now())
  const view = statsView(figures)
  const history = document.getElementById('history')
  const forecast = document.getElementById('forecast')
  const charts = drawCharts(uPlot, figures, { history, forecast }, () => '#3d79f4')
  await new Promise((resolve) => requestAnimationFrame(() => resolve()))
  const ms = performance.now() - start
  charts.forEach((chart) => chart.destroy())
  await tallyKept()
  return { ms, total: view.total }
}

async function timed(run) {
  const start = performance.now()
  await run()
  return performance.now() - start
}

// One round of each, in turn, so that the machine's drift hits all alike;
// the writes take turns going first, so that neither always pays for what
// the database still does after the other.
async function round(writes) {
  const t = { journalWrite: [], barePut: [] }
  for (let i = 0; i < writes; i += 1) {
    const id = (i * 7) % 5000
    const at = Date.now()
    const row = answerRow(id, at)
    const barePut = async () => {
      const tx = bare.transaction(['answers'], 'readwrite')
      tx.objectStore('answers').put({ ...row })
      await done(tx)
    }
    const journalWrite = () =>
      store.writeAnswer(ACCOUNT, {
        answer: { ...row, key: `${row.key}:j` },
        question: {
          id,
          shown_at: at,
          record: record(id),
          context: row.context,
        },
        schedule: (card) => rescheduled(card, id, false, at),
        send: { chapter_question_id: id, answer: 'B' },
      })
    const turns = [
      ['barePut', barePut],
      ['journalWrite', journalWrite],
    ]
    for (const [name, write] of i % 2 === 0 ? turns : turns.reverse()) t[name].push(await timed(write))
  }
  // the outbox is emptied as the service takes the answers
  const entries = await store.outboxEntries(ACCOUNT)
  await store.forgetRefusals(
    ACCOUNT,
    entries.map((entry) => entry.seq),
  )
  return {
    ...t,
    dueCursor: await timed(() => bareCursorPass(['questions'])),
    dueList: await timed(async () =>
      dueToday(
        (await store.dueRows(ACCOUNT, Date.now())).map((row) => row.card),
        Date.now(),
      ),
    ),
    // a later look: the kept tally and the answers written since
    figures: await timed(() => store.journalFigures(ACCOUNT, Date.now())),
    figuresFloor: await timed(() => bareGetAll('answers')),
  }
}

// The first look ever, which reads and folds every answer, against the
// same floor, after the rounds: reading every answer leaves the browser
// work to tidy up that would weigh on the figures that came after it.
async function firstLook() {
  await forgetTally()
  const figuresFirst = await timed(() => store.journalFigures(ACCOUNT, Date.now()))
  await tallyKept()
  return { figuresFirst, firstFloor: await timed(() => bareGetAll('answers')) }
}

window.journalBench = { seed, round, firstLook, firstDraw, forgetTally }
window.journalBenchReady = true
