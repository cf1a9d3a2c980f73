// The settings page's journal part over a real (fake-indexeddb) journal:
// what it says the journal holds, freeing room with the export offered
// first, and what an import that left rows out tells.
import 'fake-indexeddb/auto'
import { describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { platform } from '../../../../src/framework/index.js'
import SettingsPage from '../../../../src/pages/mine/settings/index.vue'
import { freeRoomConfirm, holdingView, sizeText } from '../../../../src/pages/mine/settings/journal.js'
import { journalStore as store } from '../../../../src/core/journal/index.js'
import { useFakeService } from '../../helpers/fakeService.js'

const files = vi.hoisted(() => ({ saveTextFile: vi.fn(), openTextFile: vi.fn() }))
vi.mock('../../../../src/core/config/files.js', () => files)

const DAY = 86400000
const service = useFakeService()
const { open, toasts } = service
let accounts = 0

// a signed-in learner whose account the journal knows, with `old` answers
// sent 200 days ago, `recent` ones sent today and `waiting` ones not sent
async function learnerWith({ old = 0, recent = 0, waiting = 0 }) {
  const account = `settings-${(accounts += 1)}`
  // a session of its own: the journal remembers the account per session
  platform.setStorageSync('device_sid_0', `${10000 + accounts}sabc`)
  platform.setStorageSync('mine_user_info_0', { uid: account })
  const now = platform.now()
  let n = 0
  const write = (at, send) => {
    n += 1
    return store.writeAnswer(account, {
      answer: { key: `${at}:${n}`, at, question_id: n, answer: 'A', right: true, context: {} },
      question: { id: n, shown_at: at, record: { id: n }, context: {} },
      schedule: null,
      send,
    })
  }
  for (let i = 0; i < old; i += 1) await write(now - 200 * DAY)
  for (let i = 0; i < recent; i += 1) await write(now - DAY)
  for (let i = 0; i < waiting; i += 1) await write(now - 300 * DAY, { chapter_question_id: i })
  return account
}

const modals = () => platform.showModal.mock.calls.map(([o]) => o.title)
// a row tapped, as the page handles it, to its end (the journal's work
// spans more than one turn of the event loop)
async function tap(page, title) {
  const row = [...page.vm.journal_rows, ...page.vm.free_rows].find((r) => r.title.includes(title))
  expect(page.find(`[data-row="journal-${row.key}"]`).text()).toContain(row.title)
  await page.vm.onJournalTap(row)
  await flushPromises()
}
const holding = async (page) => {
  await page.vm.loadHolding()
  await flushPromises()
  return page.find('[data-test="journal-holding"]').text()
}

describe('the journal part of the settings page', () => {
  it.each([
    [0, ''],
    [512, '1 KB'],
    [300 * 1024, '300 KB'],
    [5.25 * 1024 * 1024, '5.3 MB'],
  ])('writes %d bytes as "%s"', (bytes, text) => {
    expect(sizeText(bytes)).toBe(text)
  })

  it.each([
    ['worked out from the rows', { answers: 1200, waiting: 0, bytes: 2048, estimated: false }, { count: '1200 条答题记录', size: '约 2 KB', waiting: '' }],
    [
      "the browser's estimate, with answers waiting",
      { answers: 3, waiting: 2, bytes: 3 * 1024 * 1024, estimated: true },
      { count: '3 条答题记录', size: '本机数据共约 3.0 MB', waiting: '其中 2 条答案等待提交，清理时会保留' },
    ],
  ])('says what the journal holds: %s', (_, holding, view) => {
    expect(holdingView(holding)).toEqual(view)
  })

  it('shows what the journal holds, and frees room from older answers only after offering the export', async () => {
    await learnerWith({ old: 3, recent: 2, waiting: 1 })
    const page = open(SettingsPage)
    expect(await holding(page)).toContain('6 条答题记录')
    expect(await holding(page)).toContain('其中 1 条答案等待提交')

    // the export is offered and skipped, then the clearing is cancelled: nothing goes
    platform.showModal.mockResolvedValueOnce({ confirm: false, cancel: true }).mockResolvedValueOnce({ confirm: false, cancel: true })
    await tap(page, '90 天前')
    expect(modals()).toEqual(['先导出学习记录？', '清除 90 天前的答题记录'])
    expect(await holding(page)).toContain('6 条答题记录')

    // exported first, then cleared
    files.saveTextFile.mockResolvedValueOnce(true)
    platform.showModal.mockClear()
    platform.showModal.mockResolvedValue({ confirm: true, cancel: false })
    await tap(page, '90 天前')
    expect(files.saveTextFile).toHaveBeenCalledTimes(1)
    expect(JSON.parse(files.saveTextFile.mock.calls[0][1]).answers).toHaveLength(6)
    expect(toasts()).toEqual(['学习记录已导出', '已清除 3 条答题记录'])
    expect(await holding(page)).toContain('3 条答题记录')

    // the export was saved on this visit: not offered again; the waiting answer stays
    platform.showModal.mockClear()
    await tap(page, '清除本机学习记录')
    expect(modals()).toEqual(['清除本机学习记录'])
    expect(toasts().at(-1)).toBe('本机学习记录已清除')
    expect(await holding(page)).toContain('1 条答题记录')
  })

  it('frees nothing when the export offered fails to save', async () => {
    await learnerWith({ old: 2 })
    const page = open(SettingsPage)
    files.saveTextFile.mockResolvedValueOnce(false)
    platform.showModal.mockResolvedValue({ confirm: true, cancel: false })
    await tap(page, '一年前')
    expect(modals()).toEqual(['先导出学习记录？'])
    expect(await holding(page)).toContain('2 条答题记录')
  })

  it('tells how many rows an import left out', async () => {
    const account = await learnerWith({})
    const good = { key: '1', at: platform.now() - DAY, question_id: 4, answer: 'A', right: true, context: {} }
    files.openTextFile.mockResolvedValueOnce(
      JSON.stringify({ format: 'kavio-journal', version: 1, account, answers: [good, { ...good, key: '2', at: 'NaN' }], questions: [], cards: [{ state: 9 }] }),
    )
    const page = open(SettingsPage)
    await tap(page, '导入学习记录')
    expect(platform.showModal.mock.calls.map(([o]) => [o.title, o.content])).toEqual([['导入完成', '已导入 1 条答题记录；另有 2 条记录内容有误，未导入']])
  })

  it('asks before clearing, naming what goes and what stays', () => {
    expect(freeRoomConfirm({ title: '清除一年前的答题记录', days: 365 }).content).toBe(
      '将删除一年前已提交的答题记录（复习计划保留），等待提交的答案不受影响。确定清除吗？',
    )
  })
})
