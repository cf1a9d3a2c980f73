// One question session: everything a question page does, made of named
// parts and driven by the page's row of QUESTION_PAGES (pages.js).
//
//   page      opening, showing and closing; night mode; the window's width
//   answering the engine's decisions carried out (answering.js)
//   sequence  windows, the current question, moving (sequence.js)
//   study     settings, draft, players, prompts, keys (components/study)
//   audio     the question's audio (inside the study panels)
//   discussion comments, notes, feedback, key points (components/discussion)
//   card      the answer card, and in an exam the hand-in and count-down
//
// questionSession(row) gives the page record; questionPage(row, View) the
// page component with the template of `View`. Each part names what it
// needs from the others; composing checks that every need is met and that
// no two parts give the same name.
import { definePage } from '../../../framework/index.js'
import { answeringPart, sessionData } from './answering.js'
import { sequencePart } from './sequence.js'
import { pagePart, viewPart } from './page.js'
import { studyPart, discussionPart } from './panels.js'
import { examCardPart, practiceCardPart } from './card.js'

export { QUESTION_PAGES } from './pages.js'
export { sessionData } from './answering.js'

export function sessionParts(row) {
  return [
    pagePart(row),
    viewPart(row),
    answeringPart(row),
    sequencePart(row),
    studyPart(row),
    ...(row.discussion ? [discussionPart()] : []),
    row.card === 'exam' ? examCardPart(row) : practiceCardPart(row),
  ]
}

export function questionSession(row) {
  const parts = sessionParts(row)
  const methods = {}
  const computed = {}
  const owner = {}
  for (const part of parts) {
    for (const name of Object.keys({ ...part.methods, ...part.computed })) {
      if (owner[name]) throw new Error(`question session: ${part.name} and ${owner[name]} both give ${name}`)
      owner[name] = part.name
    }
    Object.assign(methods, part.methods)
    Object.assign(computed, part.computed)
  }
  for (const part of parts) {
    for (const need of part.needs || []) {
      if (!owner[need]) throw new Error(`question session: ${part.name} needs ${need}, which no part gives`)
    }
  }
  return {
    data: () => Object.assign(sessionData(), ...parts.map((part) => part.data?.() || {}), row.data(), row.forcedModes),
    computed,
    methods,
  }
}

// The page component: the session's record with the template (and scoped
// styles and components) of the view `View`.
export function questionPage(row, View) {
  const page = definePage({ ...questionSession(row), components: View.components })
  return { ...page, name: row.name, render: View.render, __scopeId: View.__scopeId }
}
