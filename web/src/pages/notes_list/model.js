// The notes browser's rules: its title, the search list's parameters, a
// note read from the service's names, and the held list after a load, an
// edit or a deletion.
import { isRecord, nonEmpty, text } from '../../core/values.js'

export const notesTitle = (query) => text([query?.title_name, query?.title].find(nonEmpty) ?? '笔记')

// A copy of the query and the page; a search adds its text and clears the
// query's course (the search runs over every course).
export function searchParams(params, page, searchValue) {
  const out = { ...params, page }
  if (text(searchValue) !== '') Object.assign(out, { note_content: searchValue, course_id: '' })
  return out
}

const first = (record, names) => names.map((name) => record[name]).find(nonEmpty)

export function noteItem(record) {
  const r = isRecord(record) ? record : {}
  return {
    id: text(first(r, ['note_id', 'noteId'])),
    time: text(first(r, ['created_at_text', 'created_at', 'createdAt'])),
    text: text(first(r, ['describe', 'note_content', 'content'])),
    question: text(first(r, ['chapter_question_content', 'question_content', 'question_title', 'title'])),
    image: text(first(r, ['image_url', 'imageUrl'])),
    url: text(r.url),
  }
}

// The held notes after a page of `body` arrives: the page alone when it is
// the first (current_page 1 or less), else appended; `hasNextPage` while
// pages remain.
export function mergeNotes(held, body) {
  const page = Number(body?.current_page) || 0
  const total = Number(body?.total_page) || 0
  const items = (Array.isArray(body?.user_notes) ? body.user_notes : []).map(noteItem)
  return { notes: page <= 1 ? items : held.concat(items), hasNextPage: page < total }
}

export const withEditedNote = (notes, id, newText) => notes.map((note) => (note.id === id ? { ...note, text: newText } : note))
export const withoutNote = (notes, id) => notes.filter((note) => note.id !== id)

// What update_note is sent: the new text, and del_image 1 for a note
// without a picture.
export function updateParams(note, newText) {
  const out = { note_id: note.id, describe: newText }
  if (!note.image) out.del_image = 1
  return out
}
