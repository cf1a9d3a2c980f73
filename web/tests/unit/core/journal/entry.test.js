import { describe, expect, it } from 'vitest'
import { isViewState, shownCopy } from '../../../../src/core/journal/rules/entry.js'

// The copy of a question the journal keeps is the question as the service
// gave it: what the page keeps on the record for itself never goes in.
describe("the page's own fields of a question record", () => {
  it.each([
    ["the learner's answer", 'user_answer', true],
    ["the learner's choice", 'select_user_answer', true],
    ["a B-test's answers", 'btest_answers', true],
    ['the collect mark', 'is_collect', true],
    ['the collect mark, camel-cased', 'isCollect', true],
    ['the explanation opened', 'expand_explain', true],
    ["the other options' fold opened", '_expand_explain_show', true],
    ['a rating given to the explanation', '_explain_know', true],
    ['comments being fetched', '_comments_fetching', true],
    ['the stem', 'question', false],
    ['the correct answer', 'answer', false],
    ["the other options' text", 'expand_explain_content', false],
    ['a name with an underscore inside', 'style_type', false],
  ])('%s (%s)', (_, name, expected) => {
    expect(isViewState(name)).toBe(expected)
  })

  it('a copy keeps the question and drops every one of them', () => {
    const record = { id: 3, question: '题干', answer: 'A', expand_explain_content: '其他', user_answer: 'B', _expand_explain_show: true, _explain_know: 1 }
    expect(shownCopy(record)).toEqual({ id: 3, question: '题干', answer: 'A', expand_explain_content: '其他' })
    // the page's record itself is left as it was
    expect(record._expand_explain_show).toBe(true)
  })
})
