// The answering engine: pure rules over question records (no view code) and
// the operations that question pages mix into their records.
export * from './fields.js'
export * from './encodings.js'
export * from './states.js'
export * from './types.js'
export * from './sequence.js'
export * from './discussion.js'
export * from './arrival.js'
export * from './studyModes.js'
export { engineData, engineMethods, AUTO_NEXT_DELAY_MS, ENGINE_TEXTS, btestSlotsWith, readOptionTap, readTypedValue } from './mixin.js'
