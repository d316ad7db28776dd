// The panel's find in the active document: the keyword committed a moment after typing stops,
// the matches by line, the selected one, stepping and replacing, and the window of match rows
// drawn in the panel's body.
import { computed, nextTick, ref, watch, type Ref } from 'vue'
import { htmlToPlainText, lineMatches, markOccurrences, type LineMatch } from '@/lib/textMatches'
import { useSearchStore } from '@/stores/search'
import { useTabsStore } from '@/stores/tabs'
import { engineTextOf, type ReplaceRequest } from './searchPanel'

const FILE_DELAY_MS = 150

export interface FileFindCalls {
  goto: (line: number, keyword: string, caseSensitive: boolean, index: number) => void
  find: (keyword: string, caseSensitive: boolean) => void
  replace: (request: ReplaceRequest) => void
}

export function useFileFind(input: Ref<string>, replacement: Ref<string>, body: Ref<HTMLElement | null>, calls: FileFindCalls) {
  const search = useSearchStore()
  const tabs = useTabsStore()

  const caseSensitive = ref(false)
  const committed = ref({ keyword: '', caseSensitive: false })
  const isCommitted = ref(true)
  const selected = ref(0)

  const docText = computed(() => {
    const tab = tabs.activeTab
    if (!tab) return ''
    return tab.kind === 'qd' ? htmlToPlainText(tab.content) : engineTextOf(tab)
  })
  const matches = computed(() =>
    tabs.activeTab ? lineMatches(docText.value, committed.value.keyword, committed.value.caseSensitive) : [],
  )

  function commitNow(): void {
    search.cancelFind()
    committed.value = { keyword: input.value, caseSensitive: caseSensitive.value }
  }

  function select(index: number): void {
    const list = matches.value
    selected.value = Math.max(0, Math.min(index, list.length - 1))
    const match = list[selected.value]
    const tab = tabs.activeTab
    if (!match || !tab) return
    calls.goto(match.line, input.value, caseSensitive.value, selected.value)
    tab.cursorLine = match.line
    const shown = selected.value
    void nextTick(() => scrollMatchIntoView(shown))
  }

  // The match list draws only the rows in view (and a few around them): a line with thousands of
  // occurrences gives thousands of rows, each with its own marks. Rows are of one height, measured
  // from a drawn row; spacers above and below keep the list's full height for the scroll bar.
  const FALLBACK_ROW_HEIGHT = 24
  // Before the body has been laid out (or where nothing is), this much is taken as in view.
  const FALLBACK_VIEW_HEIGHT = 600
  const OVERSCAN_ROWS = 8
  const rowsEl = ref<HTMLElement | null>(null)
  const rowHeight = ref(FALLBACK_ROW_HEIGHT)
  const bodyScroll = ref({ top: 0, height: 0 })

  function measureBody(): void {
    const el = body.value
    if (!el) return
    bodyScroll.value = { top: el.scrollTop, height: el.clientHeight }
    const drawn = rowsEl.value?.querySelector<HTMLElement>('.tv-sh-row')?.getBoundingClientRect().height
    if (drawn && drawn > 0) rowHeight.value = drawn
  }

  const matchWindow = computed(() => {
    const n = matches.value.length
    const h = rowHeight.value
    const listTop = rowsEl.value?.offsetTop ?? 0
    const top = Math.max(0, bodyScroll.value.top - listTop)
    const view = bodyScroll.value.height || FALLBACK_VIEW_HEIGHT
    const first = Math.max(0, Math.floor(top / h) - OVERSCAN_ROWS)
    const last = Math.min(n, Math.ceil((top + view) / h) + OVERSCAN_ROWS)
    return {
      rows: matches.value.slice(first, last).map((match, k) => ({ match, index: first + k })),
      before: first * h,
      after: (n - last) * h,
    }
  })

  // A new list shows another stretch of rows.
  watch(matches, () => void nextTick(measureBody))

  // The selected match's row brought into view by scrolling the body to it (it may not be drawn).
  function scrollMatchIntoView(index: number): void {
    const el = body.value
    if (!el) return
    const h = rowHeight.value
    const rowTop = (rowsEl.value?.offsetTop ?? 0) + index * h
    if (rowTop < el.scrollTop) el.scrollTop = rowTop
    else if (rowTop + h > el.scrollTop + el.clientHeight) el.scrollTop = rowTop + h - el.clientHeight
    measureBody()
  }

  // A row's text with the occurrences of the input marked; in the selected row the selected
  // occurrence stands out.
  function rowParts(match: LineMatch, index: number) {
    let at = 0
    return markOccurrences(match.text, input.value, caseSensitive.value).map((part) => {
      const cur = part.marked && index === selected.value && at === match.column - 1
      at += part.text.length
      return { ...part, cur }
    })
  }

  function inputChanged(): void {
    selected.value = 0
    calls.find(input.value, caseSensitive.value)
    isCommitted.value = false
    search.scheduleFind(() => {
      commitNow()
      isCommitted.value = true
      void nextTick(() => select(0))
    }, FILE_DELAY_MS)
  }

  function toggleCase(): void {
    caseSensitive.value = !caseSensitive.value
    inputChanged()
  }

  function step(direction: 1 | -1): void {
    commitNow()
    if (!isCommitted.value) {
      isCommitted.value = true
      select(0)
      return
    }
    const n = matches.value.length
    if (n === 0) return
    select((selected.value + direction + n) % n)
  }

  function replace(mode: 'one' | 'all'): void {
    if (matches.value.length === 0) return
    calls.replace({
      mode,
      keyword: input.value,
      replacement: replacement.value,
      caseSensitive: caseSensitive.value,
      index: selected.value,
    })
    if (mode !== 'one') return
    void nextTick(() => {
      const n = matches.value.length
      if (n === 0) return
      select(selected.value >= n ? 0 : selected.value)
    })
  }

  // Back in file mode, the input's keyword is found again at once.
  function enter(): void {
    if (!input.value) return
    commitNow()
    isCommitted.value = true
    selected.value = 0
    calls.find(input.value, caseSensitive.value)
    void nextTick(() => select(0))
  }

  return {
    input,
    caseSensitive,
    selected,
    matches,
    matchWindow,
    rowsEl,
    measureBody,
    rowParts,
    select,
    inputChanged,
    toggleCase,
    step,
    replace,
    enter,
  }
}

export type FileFind = ReturnType<typeof useFileFind>
