import { describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import QuestionBankCard from '../../../src/components/QuestionBankCard.vue'

const SECTION = { id: 7, chapter_point_title: '第一章', chapter_point_desc: '基础', do_num: 2, all_num: 9 }
const CARD = { id: 1, name: '护士题库', desc: '已做: 2/9', button_text: '开始练习', list: [SECTION] }

describe('question-bank card', () => {
  it('a sectioned card opens the tapped section', async () => {
    const wrapper = mount(QuestionBankCard, { attrs: { card: CARD, sectioned: true, block: 'home-bank' } })
    expect(wrapper.classes()).toEqual(expect.arrayContaining(['bank-card', 'home-bank']))
    expect(wrapper.find('.home-bank__row').text()).toContain('第一章(2/9)')
    await wrapper.find('.home-bank__row').trigger('click')
    expect(wrapper.emitted('open').map(([event]) => event.detail)).toEqual([{ card: CARD, section: SECTION }])
  })

  it('a plain card opens the card once from its button or its body', async () => {
    const wrapper = mount(QuestionBankCard, { attrs: { card: CARD, block: 'library-card', framed: '' } })
    expect(wrapper.classes()).toEqual(expect.arrayContaining(['library-card--plain', 'bank-card--framed']))
    expect(wrapper.find('.bank-card__row').exists()).toBe(false)
    await wrapper.find('.library-card__button').trigger('click')
    await wrapper.trigger('click')
    expect(wrapper.emitted('open').map(([event]) => event.detail)).toEqual([
      { card: CARD, section: null },
      { card: CARD, section: null },
    ])
  })
})
