// The practice rules live with the other product rules now.
export * from '../../core/practice/sequence.js'
