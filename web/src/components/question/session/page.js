// The session's page part (opening, showing, closing; night mode; the
// window's width) and its view part (what the templates show beyond the
// question itself).
import { navigateBack, navigateTo } from '../../../framework/index.js'
import { desktopLayoutFields } from '../../../core/config/layout.js'
import { getDeviceSid } from '../../../core/session.js'
import { goLogin, normalizePageRouteOptions } from '../../../core/navigation.js'
import { firstNonEmpty, shouldShowAnalysis } from '../../../core/engine/index.js'
import { storedNightMode } from '../../../core/nightMode.js'
import { footerButtons } from '../footerButtons.js'

const COURSE_CHOICE_ROUTE = '/pages/examination_course/index'
const KEY_POINT_HINT = '点击查看背题考点详细内容'

export function pagePart(row) {
  return {
    name: 'page',
    needs: ['loadStudyModes', 'getQuestions', 'closeLoadPromptsOnShow', 'startStudyKeys', 'stopStudyKeys', 'closeStudyTools'],
    data: () => ({ show_card: true, is_desktop_app: false, window_width: 0 }),
    methods: {
      onLoad(query) {
        const params = normalizePageRouteOptions({ ...(query || {}), ...row.forcedQuery })
        this.setData({ params, ...row.kind(params) })
        this.onSessionLoad?.()
        if (!getDeviceSid()) {
          goLogin(row.route)
          return
        }
        this.followWindow()
        this.loadStudyModes()
        this.getQuestions(params, false)
      },
      onShow() {
        this.followNightMode()
        this.closeLoadPromptsOnShow()
        this.startStudyKeys()
      },
      onHide() {
        this.stopStudyKeys()
      },
      onUnload() {
        this.onSessionUnload?.()
        this.closeStudyTools()
        this.stopFollowingWindow()
      },
      onResize() {
        this.setData(desktopLayoutFields())
      },

      // Night mode belongs to the whole client (core/nightMode.js): a page
      // shown again takes the setting as another page may have left it.
      followNightMode() {
        const on = storedNightMode()
        if (on !== this.light_model) this.setData({ light_model: on })
      },

      // The width for the wide footer and the card's columns, now and on
      // every resize; and (where the row says so) the document put back to
      // the top whenever it is found scrolled, at most once a frame: only
      // the question cards scroll.
      followWindow() {
        this.setData(desktopLayoutFields())
        if (!row.scrollGuard) return
        const schedule = globalThis.requestAnimationFrame ?? ((run) => setTimeout(run, 16))
        this.scrollGuard = () => {
          if (this.scrollGuardQueued) return
          this.scrollGuardQueued = true
          schedule(() => {
            this.scrollGuardQueued = false
            const root = globalThis.document?.scrollingElement
            if (root && (root.scrollTop || root.scrollLeft)) globalThis.scrollTo(0, 0)
          })
        }
        globalThis.addEventListener?.('scroll', this.scrollGuard, { passive: true })
      },
      stopFollowingWindow() {
        if (this.scrollGuard) globalThis.removeEventListener?.('scroll', this.scrollGuard)
        this.scrollGuard = null
      },

      // "章节": the daily exercise's course choice, otherwise back to the
      // list the learner came from.
      openChapters() {
        if (this.exam_style === 'daily') navigateTo({ url: COURSE_CHOICE_ROUTE }).catch(() => {})
        else navigateBack().catch(() => {})
      },
    },
  }
}

export function viewPart(row) {
  return {
    name: 'view',
    computed: {
      pageClass: () => row.pageClass,
      // "章节" (the daily exercise only), "草稿", "设置"
      headerTools() {
        const tools = [
          { label: '草稿', tap: this.openDraft },
          { label: '设置', tap: this.openSettings },
        ]
        return this.exam_style === 'daily' ? [{ label: '章节', tap: this.openChapters }, ...tools] : tools
      },
      footerButtons() {
        return footerButtons(this, row.footer, { countFavourites: row.footerCounts })
      },
      drawAllSlides: () => row.drawAllSlides,
      // comments live on the service: a page without the discussion (the
      // review) offers no comment field
      discussionShown: () => row.discussion,
      serviceActions: () => row.serviceActions !== false,
      cardWideColumns() {
        return row.cardWideColumns(this.window_width)
      },
      keyPoint() {
        const q = this.questions_current
        const content = q ? String(firstNonEmpty(q, ['chapter_point_content', 'chapterPointContent']) ?? '') : ''
        if (!content) return null
        const demand = Number(firstNonEmpty(q, ['chapter_point_demand', 'chapterPointDemand']))
        const level = [1, 2, 3, 4, 5].includes(demand) ? demand : 1
        const shown = shouldShowAnalysis(q, this.is_reading_mode)
        return { level, rich: shown, text: shown ? content : KEY_POINT_HINT }
      },
      collected() {
        const value = this.questions_current ? firstNonEmpty(this.questions_current, ['is_collect', 'isCollect']) : 0
        return value === true || Number(value) === 1
      },
      collectText() {
        const count = Number(this.questions_current?.collect_num) || 0
        return count > 0 ? String(count) : '收藏'
      },
      commentCount() {
        return Number(this.questions_current?.comment_num) || 0
      },
      footerHeight() {
        return this.is_desktop_app ? 66 : 50
      },
      showScore() {
        return Number(firstNonEmpty(this.questions_data, ['show_score', 'showScore'])) === 1
      },
    },
  }
}
