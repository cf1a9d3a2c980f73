// The answering engine: pure rules over question records. Nothing here sends,
// shows, stores or reads the configuration; the question session
// (components/question/session) carries its decisions out.
export * from './fields.js'
export * from './encodings.js'
export * from './states.js'
export * from './types.js'
export * from './sequence.js'
export * from './discussion.js'
export * from './arrival.js'
export * from './studyModes.js'
export * from './answering.js'
