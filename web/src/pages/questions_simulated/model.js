// The exam rules live with the other product rules now.
export * from '../../core/exams.js'
export { nextPaperWindowParams as nextWindowParams, paperBackwardParams as backwardParams } from '../../core/exams.js'
export { windowStart } from '../../core/practice/sequence.js'
