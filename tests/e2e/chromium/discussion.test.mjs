// The discussion, notes and feedback of a question in Chromium through the
// real relay and stand-in: comments paged by scrolling the card, a comment
// with a large picture (made smaller before upload; a file that is not a
// picture refused), a reply to a reply, a like kept once, deleting one's own
// (and the service refusing another's), a report with two pictures; a note
// quoting the analysis, edited without its picture and deleted; a
// correction with kinds and pictures, a rating, the key-point panel and its
// after-reading page; and hostile text from other learners on every page
// that shows it, without running or fetching anything.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { join } from 'node:path'
import { readFileSync } from 'node:fs'
import { deflateSync } from 'node:zlib'
import { useStack, serviceSql } from '../lib/stack.mjs'
import { openClient } from '../lib/browser.mjs'
import { apiPost, signedInSession } from '../lib/session.mjs'
import { withBrowser, shoot } from '../lib/scenario.mjs'

const stack = useStack()

const calls = (path) => stack.requests().filter((r) => r.path === `/api/${path}`).map((r) => ({ ...r.query, ...r.body }))
const sql = (statement) => serviceSql(stack.serviceDataDir, statement)

// A 1×1 PNG: the service checks pictures by their bytes.
const PNG = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==', 'base64')
const picture = (name) => ({ name, mimeType: 'image/png', buffer: PNG })

// A 2400 × 1200 PNG of one colour, made here: too large to upload as chosen.
function largePng(width = 2400, height = 1200) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n
    for (let k = 0; k < 8; k += 1) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1
    return c >>> 0
  })
  const crc = (bytes) => {
    let c = 0xffffffff
    for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8)
    return (c ^ 0xffffffff) >>> 0
  }
  const chunk = (type, data) => {
    const head = Buffer.alloc(8)
    head.writeUInt32BE(data.length, 0)
    head.write(type, 4, 'ascii')
    const sum = Buffer.alloc(4)
    sum.writeUInt32BE(crc(Buffer.concat([head.subarray(4), data])), 0)
    return Buffer.concat([head, data, sum])
  }
  const ihdr = Buffer.alloc(13)
  ihdr.writeUInt32BE(width, 0)
  ihdr.writeUInt32BE(height, 4)
  ihdr.set([8, 2, 0, 0, 0], 8)
  const row = Buffer.concat([Buffer.from([0]), Buffer.alloc(width * 3, 0x5a)])
  const raw = Buffer.concat(Array.from({ length: height }, () => row))
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', ihdr), chunk('IDAT', deflateSync(raw)), chunk('IEND', Buffer.alloc(0))])
}
// Width and height of a stored WebP (lossy, lossless or extended) or JPEG.
function pictureSize(bytes) {
  if (bytes.toString('ascii', 8, 12) === 'WEBP') {
    const kind = bytes.toString('ascii', 12, 16)
    if (kind === 'VP8 ') return [bytes.readUInt16LE(26) & 0x3fff, bytes.readUInt16LE(28) & 0x3fff]
    if (kind === 'VP8L') {
      const bits = bytes.readUInt32LE(21)
      return [(bits & 0x3fff) + 1, ((bits >> 14) & 0x3fff) + 1]
    }
    return [bytes.readUIntLE(24, 3) + 1, bytes.readUIntLE(27, 3) + 1]
  }
  for (let at = 2; at < bytes.length; ) {
    const marker = bytes[at + 1]
    if (marker >= 0xc0 && marker <= 0xc2) return [bytes.readUInt16BE(at + 7), bytes.readUInt16BE(at + 5)]
    at += 2 + bytes.readUInt16BE(at + 2)
  }
  return null
}

// The chapter whose first question carries the seeded discussion, opened in
// reading mode so every analysis (and so every discussion) is shown.
function seededChapter() {
  const [chapter, course] = sql(
    "SELECT ch.id, c.id FROM chapters ch JOIN courses c ON c.id = ch.course_id WHERE c.examination_id = 1 AND c.sort = 1 " +
      "AND ch.name = '第三章 综合应用' ORDER BY ch.id LIMIT 1",
  ).split('\t')
  const question = sql(`SELECT id FROM questions WHERE chapter_id = ${chapter} AND position = 1`)
  return { chapter, course, question }
}
async function openPractice(context, session, { chapter, course }, extra = {}) {
  const storage = { ...session.storage, training_question_is_reading_mode: 'true', ...extra }
  const hash = `#/pages/training_question/index?method=chapter_questions&exam_mode=1&course_id=${course}&chapter_menu_id=${chapter}&answer_position=1`
  const page = await openClient(context, stack, { hash, storage })
  await page$(page).locator('.tq-progress__counter', { hasText: /^1\/ / }).waitFor({ timeout: 15000 })
  return page
}

const page$ = (page) => page.locator('.k-page:visible .tq-page')
const card = (page) => page$(page).locator('.k-pager__slide:not([aria-hidden="true"]) .q-card')
const comments = (page) => card(page).locator('.k-disc__item')
const toast = (page, text) => page.locator('.k-toast__title', { hasText: text }).waitFor({ timeout: 10000 })
const composer = (page, name) => page.locator(`[data-composer="${name}"]`)
const scrollCardToEnd = (page) => card(page).evaluate((el) => el.scrollTo({ top: el.scrollHeight }))
// The service's messages after a correction: one per line under "提示".
async function messages(page) {
  const dialog = page.locator('.training-modal')
  await dialog.locator('.training-modal__title', { hasText: '提示' }).waitFor()
  assert.equal(await dialog.locator('.training-modal__content').textContent(), '感谢您的反馈，我们会尽快核实。\n核实后的结果会通过消息通知您。')
  await dialog.locator('.training-modal__button--confirm').focus()
  await page.keyboard.press('Enter')
  await dialog.waitFor({ state: 'detached' })
}
async function menu(page, item) {
  await page.locator('.k-sheet__item', { hasText: item }).click()
}

test('comments page by scrolling; comment with a picture, reply to a reply, like once, delete own, report', async () => {
  const session = await signedInSession(stack.serviceOrigin)
  const seeded = seededChapter()
  const total = Number(sql(`SELECT COUNT(*) FROM user_comments WHERE question_id = ${seeded.question}`))
  await withBrowser(async (context) => {
    const page = await openPractice(context, session, seeded)
    await comments(page).nth(4).waitFor()
    assert.equal(await comments(page).count(), 5)
    await card(page).locator('.k-disc__hint', { hasText: '下滑到底自动加载更多评论' }).waitFor()
    while ((await comments(page).count()) < total) {
      const before = await comments(page).count()
      await scrollCardToEnd(page)
      await page.waitForFunction(
        ([sel, n]) => document.querySelectorAll(sel).length > n,
        ['.k-page:not([style*="display: none"]) .k-pager__slide:not([aria-hidden="true"]) .k-disc__item', before],
        { timeout: 10000 },
      )
    }
    await card(page).locator('.k-disc__hint', { hasText: '下滑到底自动加载更多评论' }).waitFor({ state: 'detached' })
    const pages = calls('user_comments/more_list').map((c) => Number(c.page))
    assert.deepEqual(pages, [1, 2, 3])
    await shoot(page, 'discussion-block')

    // the footer badge brings the discussion into view
    await card(page).evaluate((el) => el.scrollTo({ top: 0 }))
    await page$(page).locator('.tq-footer__badge').click()
    await page.waitForFunction(() => {
      const el = document.querySelector('.k-page:not([style*="display: none"]) .k-pager__slide:not([aria-hidden="true"]) .q-card')
      return el && el.scrollTop > 100
    })

    // a comment with a picture: created first, then the picture
    await page$(page).locator('.tq-footer__comment').click()
    await composer(page, 'comment').locator('textarea').fill('我的评论：注意限定词')
    // a large picture goes smaller; a file that is not a picture is refused
    await composer(page, 'comment').locator('input[type=file]').setInputFiles({ name: 'notes.txt', mimeType: 'text/plain', buffer: Buffer.from('x') })
    await toast(page, '只能选择图片文件')
    await composer(page, 'comment').locator('input[type=file]').setInputFiles({ name: 'a.png', mimeType: 'image/png', buffer: largePng() })
    await composer(page, 'comment').locator('.k-pics__item').waitFor()
    await shoot(page, 'discussion-comment-drawer')
    await composer(page, 'comment').locator('.k-composer__submit').click()
    await toast(page, '评论已发布')
    const mine = comments(page).first()
    await mine.locator('.k-disc__text', { hasText: '我的评论：注意限定词' }).waitFor()
    await mine.locator('img.k-disc__picture').waitFor()
    const order = stack.requests().map((r) => r.path).filter((p) => /user_comments\/(create_comment|update_image)/.test(p))
    assert.deepEqual(order, ['/api/user_comments/create_comment', '/api/user_comments/update_image'])
    const stored = sql("SELECT image FROM user_comments WHERE describe = '我的评论：注意限定词'")
    assert.match(stored, /^\/uploads\/images\/[0-9a-f]+\.(webp|jpg)$/)
    assert.deepEqual(pictureSize(readFileSync(join(stack.serviceDataDir, stored))), [1600, 800])

    // a reply to a reply: the seeded comment with replies, unfolded
    const busy = comments(page).filter({ has: page.locator('.k-disc__more') }).first()
    await busy.locator('.k-disc__more').click()
    const firstReply = busy.locator('.k-disc__reply').first()
    await firstReply.waitFor()
    const answeredName = (await firstReply.locator('.k-disc__name').textContent()).trim()
    await firstReply.locator('.k-disc__action', { hasText: '回复' }).click()
    await composer(page, 'reply').locator('.k-composer__line', { hasText: `回复 ${answeredName}：` }).waitFor()
    await shoot(page, 'discussion-reply-drawer')
    await composer(page, 'reply').locator('textarea').fill('同意你的看法')
    await composer(page, 'reply').locator('.k-composer__submit').click()
    await toast(page, '回复成功')
    const sent = calls('user_comment_replies/create').at(-1)
    assert.ok(Number(sent.parent_user_comment_reply_id) > 0 && Number(sent.reply_user_id) > 0, JSON.stringify(sent))
    await busy.locator('.k-disc__reply', { hasText: '同意你的看法' }).locator('.k-disc__name', { hasText: answeredName }).waitFor()

    // a like counts once and is sent once
    const liked = comments(page).nth(2).locator('> .k-disc__main > .k-disc__meta .k-disc__like')
    await liked.click()
    await liked.click()
    assert.equal(await liked.getAttribute('aria-pressed'), 'true')
    assert.equal(await liked.locator('span').textContent(), '1')
    assert.equal(calls('user_comments/like_comment').length, 1)

    // someone else's comment: the menu offers a report (two pictures)
    await comments(page).nth(2).locator('> .k-disc__main > .k-disc__text').click()
    assert.equal(await page.locator('.k-sheet__item', { hasText: '删除' }).count(), 0)
    await menu(page, '举报')
    await composer(page, 'report').locator('textarea').fill('广告内容')
    await composer(page, 'report').locator('input[type=file]').setInputFiles([picture('1.png'), picture('2.png')])
    await composer(page, 'report').locator('.k-pics__item').nth(1).waitFor()
    await shoot(page, 'discussion-report-drawer')
    await composer(page, 'report').locator('.k-composer__submit').click()
    await toast(page, '提交成功')
    const uploads = stack.requests().filter((r) => r.path === '/api/user_comments/update_report').map((r) => Object.keys(r.body).find((k) => k.startsWith('report_image')))
    assert.deepEqual(uploads.sort(), ['report_image1', 'report_image2'])
    assert.equal(sql("SELECT COUNT(*) FROM feedback_images WHERE owner = 'report'"), '2')

    // one's own comment: deleted after the confirmation
    const count = Number(sql(`SELECT COUNT(*) FROM user_comments WHERE question_id = ${seeded.question}`))
    await mine.locator('> .k-disc__main > .k-disc__text').click()
    await menu(page, '删除')
    await page.locator('.k-modal__content', { hasText: '你确定要删除此评论吗？' }).waitFor()
    await page.locator('.k-modal__button--confirm', { hasText: '确定删除' }).click()
    await toast(page, '删除成功')
    await card(page).locator('.k-disc__text', { hasText: '我的评论：注意限定词' }).waitFor({ state: 'detached' })
    assert.equal(Number(sql(`SELECT COUNT(*) FROM user_comments WHERE question_id = ${seeded.question}`)), count - 1)
  })

  // another learner's comment is refused by the service and stays
  const other = sql(`SELECT id FROM user_comments WHERE question_id = ${seeded.question} LIMIT 1`)
  const refused = await apiPost(stack.serviceOrigin, 'user_comments/delete_comment', { dno: session.dno, sid: session.sid, comment_id: other })
  assert.notEqual(Number(refused.error_code), 0)
  assert.equal(sql(`SELECT COUNT(*) FROM user_comments WHERE id = ${other}`), '1')
})

test('a note quoting the analysis, published as a comment, edited without its picture, deleted', async () => {
  const session = await signedInSession(stack.serviceOrigin)
  const seeded = seededChapter()
  await withBrowser(async (context) => {
    const page = await openPractice(context, session, seeded)
    await card(page).locator('[data-section="explain"] .q-tappable').first().click()
    await menu(page, '引用')
    await composer(page, 'note').locator('[data-quote]').waitFor()
    await composer(page, 'note').locator('textarea').fill('笔记：先看限定词')
    await composer(page, 'note').locator('input[type=file]').setInputFiles(picture('n.png'))
    await composer(page, 'note').locator('.k-pics__item').waitFor()
    await composer(page, 'note').locator('.k-note-switch input').check()
    await shoot(page, 'notes-drawer')
    await composer(page, 'note').locator('.k-composer__submit').click()
    await toast(page, '笔记已保存')
    // a small picture goes as chosen
    assert.match(sql("SELECT image FROM user_notes WHERE describe = '笔记：先看限定词'"), /^\/uploads\/images\/[0-9a-f]+\.png$/)
    const created = calls('user_notes/create_note_v2').at(-1)
    assert.equal(String(created.refer_type), '1')
    assert.equal(String(created.synchronous_comment), '1')
    // the published comment is first in the discussion
    await comments(page).first().locator('.k-disc__text', { hasText: '笔记：先看限定词' }).waitFor()

    await page$(page).locator('.tq-footer__button', { hasText: '笔记' }).click()
    const note = page.locator('.k-notes__item', { hasText: '笔记：先看限定词' })
    await note.locator('img.k-notes__picture').waitFor()
    await note.locator('.k-notes__quote').waitFor()
    await shoot(page, 'notes-list')
    await note.locator('.k-notes__text').click()
    await page.locator('.k-note-actions button', { hasText: '编辑' }).click()
    await composer(page, 'note').locator('.k-pics__remove').click()
    await composer(page, 'note').locator('textarea').fill('改过的笔记')
    await composer(page, 'note').locator('.k-composer__submit', { hasText: '更新' }).click()
    await toast(page, '笔记已更新')
    assert.equal(String(calls('user_notes/update_note').at(-1).del_image), '1')
    const edited = page.locator('.k-notes__item', { hasText: '改过的笔记' })
    await edited.waitFor()
    assert.equal(await edited.locator('img.k-notes__picture').count(), 0)
    assert.equal(sql(`SELECT image FROM user_notes WHERE describe = '改过的笔记'`), '')

    await edited.locator('.k-notes__text').click()
    await page.locator('.k-note-actions button', { hasText: '删除' }).click()
    await page.locator('.k-note-actions__ask', { hasText: '你确定要删除此笔记吗？' }).waitFor()
    await page.locator('.k-note-actions button', { hasText: '确定删除' }).click()
    await toast(page, '删除成功')
    await page.locator('.k-notes__hint', { hasText: '暂无笔记' }).waitFor()
    assert.equal(sql(`SELECT COUNT(*) FROM user_notes WHERE describe = '改过的笔记'`), '0')
  })
})

test('a correction with kinds and pictures, a rating, the key-point panel collected and marked', async () => {
  const session = await signedInSession(stack.serviceOrigin)
  const seeded = seededChapter()
  await withBrowser(async (context) => {
    const page = await openPractice(context, session, seeded)
    await card(page).locator('.q-answer-correction, .q-link-button', { hasText: '纠错' }).first().click()
    const drawer = composer(page, 'correction')
    await drawer.locator('.k-fb__chip').first().waitFor()
    await drawer.locator('.k-composer__submit').click()
    await toast(page, '请选择问题类型')
    await drawer.locator('.k-fb__chip', { hasText: '答案错误' }).click()
    await drawer.locator('textarea').fill('答案应为B')
    await drawer.locator('input[type=file]').setInputFiles([picture('c1.png'), picture('c2.png')])
    await drawer.locator('.k-pics__item').nth(1).waitFor()
    await shoot(page, 'feedback-correction')
    await drawer.locator('.k-composer__submit').click()
    await messages(page)
    assert.equal(sql("SELECT type || '|' || remark FROM corrections ORDER BY id DESC LIMIT 1"), '1|答案应为B')
    assert.equal(sql("SELECT COUNT(*) FROM feedback_images WHERE owner = 'correction'"), '2')

    // "看懂了" once, then the mark answers
    const understood = card(page).locator('.q-feedback-item[data-name="understood"]')
    await understood.click()
    await toast(page, '感谢您的认可')
    await understood.click()
    await toast(page, '已标记看懂了')
    assert.equal(calls('chapter_questions/useful_reporting').length, 1)

    // a rating (chapters carry show_score): four stars need a description
    const rate = card(page).locator('[data-section="explain"] .q-feedback-item[data-name="rate"]')
    await rate.click()
    const rating = composer(page, 'rating')
    await rating.locator('.k-fb__stars button').nth(3).click()
    await rating.locator('.k-composer__submit').click()
    await toast(page, '请输入内容')
    await shoot(page, 'feedback-rating')
    await rating.locator('.k-fb__stars button').nth(4).click()
    await rating.locator('.k-composer__submit').click()
    await rating.waitFor({ state: 'detached' })
    assert.equal(sql('SELECT raring FROM scoring_records ORDER BY id DESC LIMIT 1'), '5')
    assert.equal(await rate.getAttribute('aria-pressed'), 'true')

    // the key-point panel
    await page$(page).locator('.tq-keypoint').click()
    const point = page.locator('.k-kp__item').first()
    await point.waitFor()
    assert.equal(await page.locator('.k-kp__item').nth(1).locator('[data-action="collect"]').count(), 0)
    await shoot(page, 'feedback-keypoints')
    await point.locator('[data-action="collect"]').click()
    await toast(page, '收藏成功')
    assert.equal(await point.locator('[data-action="collect"]').getAttribute('aria-pressed'), 'true')
    await point.locator('[data-action="help"]').click()
    await toast(page, '感谢您的认可')
    await point.locator('[data-action="unhelp"]').click()
    const report = composer(page, 'correction')
    await report.locator('textarea').fill('考点与题目无关')
    await report.locator('.k-composer__submit').click()
    await messages(page)
    assert.equal(sql('SELECT type FROM corrections ORDER BY id DESC LIMIT 1'), '30')
    await point.locator('[data-action="unhelp"].is-on').waitFor()
    // read the key points first: the panel closes and their page opens
    await page.locator('.k-kp__go', { hasText: '看完知识点再答题' }).click()
    await page.locator('.k-kp__item').first().waitFor({ state: 'detached' })
    await page.waitForFunction(() => location.hash.startsWith('#/pages/webview/index?url='))
    const frame = await page.locator('.k-page:visible [data-test="webview-frame"]').getAttribute('src')
    assert.match(frame, new RegExp(`/m/chapter_points/detail\\?chapter_question_id=${seeded.question}(&|$)`))
  })
})

// Hostile text from other learners on every page that shows it, one row per
// page: nothing runs, nothing reaches the host bridge, and no request leaves
// for an address the page did not choose (its own, the relay).
const OUTSIDE = 'http://evil.kavio.test'
// Two texts: one that would run, one that would fetch (each on its own, so
// that neither hides the other behind the sanitiser's last resort).
const HOSTILE = [
  [
    '<img src=x onerror="window.__pwned=1">',
    '<script>window.__pwned=2</script>',
    '<a href="javascript:window.__pwned=3">点我</a>',
    '<a href="data:text/html,<script>parent.__pwned=4</script>">数据</a>',
    '<svg onload="window.__pwned=5"><circle r=5 /></svg>',
    '<iframe srcdoc="<script>parent.__pwned=6</script>"></iframe>',
    '<div style="background:url(javascript:window.__pwned=7)">样式</div>',
  ].join(' '),
  [
    `<div style="background:url(${OUTSIDE}/bg.png);color:red">背景</div>`,
    `<span style="background-image:image-set('${OUTSIDE}/set.png' 1x)">集合</span>`,
    `<style>@import url(${OUTSIDE}/x.css); body{display:none}</style><link rel="stylesheet" href="${OUTSIDE}/l.css">`,
    `<form action="${OUTSIDE}/f"><button>提交</button></form>`,
    `<a href="${OUTSIDE}/t" target="_blank">新窗口</a>`,
    `<img src="${OUTSIDE}/i.png" srcset="${OUTSIDE}/s.png 2x"><svg><image href="${OUTSIDE}/svg.png"></image></svg>`,
  ].join(' '),
]

test('hostile text from other learners: nothing runs, nothing reaches the bridge, nothing is fetched from elsewhere', async () => {
  const session = await signedInSession(stack.serviceOrigin)
  const seeded = seededChapter()
  // a seeded learner (not the one signed in) posts them as a comment and a
  // reply; the learner likes that comment, replies to it, and their own
  // comment and note hold them too
  const own = { dno: session.dno, sid: session.sid }
  for (const text of HOSTILE) {
    const quoted = text.replaceAll("'", "''")
    sql(`INSERT INTO user_comments (user_id, question_id, describe, created_at) VALUES (20001, ${seeded.question}, '${quoted}', 1900000000)`)
    const commentId = sql('SELECT MAX(id) FROM user_comments')
    sql(`INSERT INTO comment_replies (comment_id, user_id, content, created_at) VALUES (${commentId}, 20002, '${quoted}', 1900000000)`)
    const steps = [
      ['user_notes/create_note_v2', { chapter_question_id: seeded.question, describe: text, refer_type: 1 }],
      ['user_comments/like_comment', { comment_id: commentId }],
      ['user_comment_replies/create', { chapter_question_id: seeded.question, user_comment_id: commentId, content: '回复一下' }],
      ['user_comments/create_comment', { chapter_question_id: seeded.question, describe: text }],
    ]
    for (const [path, params] of steps) assert.equal(Number((await apiPost(stack.serviceOrigin, path, { ...own, ...params })).error_code), 0, path)
  }

  // every page that shows the text: how to open it, where the text is shown
  const pages = [
    ['the discussion and the note list', null, '.k-disc__item, .k-notes__item'],
    ['the comment list', '#/pages/user_comment_list/index', '.k-comment'],
    ['the reply list', '#/pages/user_comment_reply_list/index', '.k-comment'],
    ['the liked list', '#/pages/user_comment_favorites_list/index', '.k-comment'],
    ['the combined list', '#/pages/comments/index', '.k-comment'],
    ['the notes browser', '#/pages/notes_list/index', '.note-card'],
  ]
  await withBrowser(async (context, browser) => {
    const requested = []
    context.on('request', (request) => requested.push(request.url()))
    const chosen = (url) => [stack.webOrigin, stack.serviceOrigin, 'http://127.0.0.1:27777/', 'data:', 'blob:'].some((start) => url.startsWith(start))
    for (const [name, hash, shown] of pages) {
      let page
      if (hash) {
        page = await openClient(context, stack, { hash, storage: session.storage })
        await page.locator(`.k-page:visible ${shown}`).first().waitFor()
      } else {
        // in night mode, for its looks
        page = await openPractice(context, session, seeded, { training_question_light_model: 'true' })
        const hostile = comments(page).filter({ hasText: 'onerror=' }).first()
        await hostile.locator('.k-disc__text').waitFor()
        await hostile.locator('.k-disc__more').click()
        await hostile.locator('.k-disc__reply .k-disc__text').first().waitFor()
        await hostile.scrollIntoViewIfNeeded()
        await shoot(page, 'discussion-block-night')
        await page$(page).locator('.tq-footer__comment').click()
        await composer(page, 'comment').waitFor()
        await shoot(page, 'discussion-comment-drawer-night')
        await page.keyboard.press('Escape')
        await composer(page, 'comment').waitFor({ state: 'detached' })
        await page$(page).locator('.tq-footer__button', { hasText: '笔记' }).click()
        await page.locator('.k-notes__item .k-notes__text').first().waitFor()
        await shoot(page, 'notes-list-night')
        assert.ok((await hostile.locator('.k-disc__text').first().textContent()).includes('<img src=x onerror='))
      }
      await page.waitForTimeout(500)
      const bridge = () => page.evaluate(() => window.__bridgeCalls.filter((c) => c.name !== 'get_encrypted_key').length)
      // no link opens a new window; every link that is not a web address
      // (which the learner may choose to open) is followed
      const links = page.locator(shown.split(', ').map((s) => `${s} a`).join(', '))
      assert.equal(await links.evaluateAll((els) => els.filter((el) => el.hasAttribute('target')).length), 0, name)
      for (const link of await links.all()) {
        if (/^https?:/.test((await link.getAttribute('data-href')) || '')) continue
        await link.click({ force: true, timeout: 2000 }).catch(() => {})
      }
      await page.waitForTimeout(300)
      assert.equal(await page.evaluate(() => window.__pwned), undefined, name)
      assert.equal(await bridge(), 0, name)
      assert.equal(await page.locator('iframe:not([data-test="webview-frame"]), .k-page script, link[href*="evil"], style:not([data-vite-dev-id])').evaluateAll((els) => els.filter((el) => /evil|@import/.test(el.outerHTML)).length), 0, name)
      await page.close()
    }
    assert.deepEqual(requested.filter((url) => !chosen(url)), [])
    assert.ok(requested.includes(`http://127.0.0.1:27777/proxy/image?url=${encodeURIComponent(`${OUTSIDE}/i.png`)}`), 'outside pictures go through the relay')
    // The sanitiser parses the text in an inert document, which Chromium
    // holds to the page's policy: the text's own handlers and <style> are
    // reported refused there (nothing ran: see __pwned above). Any other
    // refusal, or one that names an address, is the client's own fault.
    const refused = browser.takePolicyViolations().filter((v) => !(['script-src-attr', 'style-src-elem'].includes(v.directive) && ['', 'inline'].includes(v.blocked)))
    assert.deepEqual(refused, [], 'only the hostile text\'s inline handlers and style elements are refused')
  })
})
