// The step, favourite, notes and card buttons of a question page's footer,
// as the list its template draws: which ones (the row's `footer`), their
// icons and labels, and which is lit.
const ICONS = Object.freeze({
  prev: 'M15 5l-7 7 7 7',
  collect: 'M12 3.5l2.6 5.6 6.1.6-4.6 4.1 1.3 6-5.4-3.1-5.4 3.1 1.3-6-4.6-4.1 6.1-.6z',
  notes: 'M6 3.5h9l3 3v14H6z M9 10h6 M9 14h6',
  card: 'M4 4h7v7H4z M13 4h7v7h-7z M4 13h7v7H4z M13 13h7v7h-7z',
  next: 'M9 5l7 7-7 7',
})

// `vm`: the page. The practice footer counts the favourites; the exam's
// favourite shows only with a question and its card button lights while
// the card is open.
export function footerButtons(vm, names, { countFavourites }) {
  // each read only when the row names it: a page without notes has no openNotes
  const make = {
    prev: () => ({ label: '上一题', tap: vm.prev }),
    collect: () =>
      countFavourites
        ? { label: vm.collectText, labelClass: 'tq-footer__collect', on: vm.collected, tap: vm.toggleCollect }
        : { label: '收藏', on: vm.collected, tap: vm.toggleCollect, shown: Boolean(vm.questions_current) },
    notes: () => ({ label: '笔记', tap: vm.openNotes }),
    card: () => ({ label: '答题卡', on: countFavourites ? false : vm.card_pop_show, tap: vm.showCardPop, shown: vm.show_card }),
    next: () => ({ label: '下一题', tap: vm.next }),
  }
  return names.map((name) => ({ key: name, icon: ICONS[name], on: false, shown: true, ...make[name]() })).filter((button) => button.shown)
}
