// The learner's collections and notes: the overview pages' tabs and rows,
// and the note list with its changes.
import { callApi } from './call.js'

// ---- wrong questions, favourites, noted questions ----

export const collectionTabs = (params) => callApi('user_questions/tab_list_v2', { ...params })
export const collectionMenu = (params) => callApi('user_questions/menu_v3', { ...params })

// ---- notes ----

export const searchNotes = (params) => callApi('user_notes/search_list', params)
export const updateNote = (params) => callApi('user_notes/update_note', params)
export const deleteNote = (noteId) => callApi('user_notes/delete_note', { note_id: noteId })
