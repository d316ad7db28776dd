// The panel's workspace search: the hits grouped by file in a stable order, put on screen a few
// dozen per frame, the selected hit, opening it, and the flags that run the search again.
import { computed, nextTick, onBeforeUnmount, ref, watch, type Ref } from 'vue'
import { useI18n } from '@/i18n'
import { fileCategory } from '@/lib/fileCategory'
import { lastSegment } from '@/lib/paths'
import { htmlHitParts, hitParts } from '@/lib/textMatches'
import type { SearchHit } from '@/native'
import { useSearchStore } from '@/stores/search'
import { useWorkspaceStore } from '@/stores/workspace'
import { openSearchHit } from './searchPanel'

export const MARKDOWN_GLOB = '*.md'

interface HitGroup {
  relPath: string
  path: string
  rows: Array<{ hit: SearchHit; index: number; parts: [string, string, string] }>
}

const byPlace = (a: { hit: SearchHit }, b: { hit: SearchHit }) => a.hit.line - b.hit.line || a.hit.column - b.hit.column

// Rows are put on screen a few dozen per frame, so the first ones paint at once even when
// 500 hits come in together.
const ROW_CHUNK = 60

type GlobalBody = 'noWorkspace' | 'error' | 'searching' | 'startTyping' | 'hits' | 'noHits'

export function useWorkspaceHits(input: Ref<string>, body: Ref<HTMLElement | null>) {
  const { t } = useI18n()
  const search = useSearchStore()
  const workspace = useWorkspaceStore()
  const selected = ref(0)

  // Grouped by file in path order, each file's hits in line order, whatever order the parallel
  // search sent them in, so the same search always shows the same list; `index` is the row's
  // place in the shown order.
  const groups = computed<HitGroup[]>(() => {
    const byPath = new Map<string, HitGroup>()
    for (const hit of search.hits) {
      let group = byPath.get(hit.relPath)
      if (!group) byPath.set(hit.relPath, (group = { relPath: hit.relPath, path: hit.path, rows: [] }))
      // A rich-text document's lines are its HTML: a hit shows the text around it.
      const parts = (hit.relPath || hit.path).toLowerCase().endsWith('.qd') ? htmlHitParts : hitParts
      group.rows.push({ hit, index: 0, parts: parts(hit.lineText, hit.matchStart, hit.matchEnd) })
    }
    const sorted = [...byPath.values()].sort((a, b) => (a.relPath < b.relPath ? -1 : a.relPath > b.relPath ? 1 : 0))
    let index = 0
    for (const group of sorted) {
      group.rows.sort(byPlace)
      for (const row of group.rows) row.index = index++
    }
    return sorted
  })
  const shownHits = computed(() => groups.value.flatMap((g) => g.rows.map((r) => r.hit)))

  const rowBudget = ref(ROW_CHUNK)
  let growFrame: number | null = null
  const visibleGroups = computed(() =>
    groups.value.flatMap((g) => {
      const rows = g.rows.filter((r) => r.index < rowBudget.value)
      return rows.length > 0 ? [{ ...g, rows }] : []
    }),
  )
  function growRows(): void {
    growFrame = null
    rowBudget.value += 2 * ROW_CHUNK
    if (rowBudget.value < search.hits.length) growFrame = requestAnimationFrame(growRows)
  }

  watch(
    () => search.hits.length,
    (n) => {
      selected.value = 0
      if (n === 0) rowBudget.value = ROW_CHUNK
      else if (n > rowBudget.value && growFrame === null) growFrame = requestAnimationFrame(growRows)
    },
  )
  onBeforeUnmount(() => {
    if (growFrame !== null) cancelAnimationFrame(growFrame)
  })

  function scrollSelectedIntoView(): void {
    body.value?.querySelector<HTMLElement>('.tv-sh-row.sel')?.scrollIntoView({ block: 'nearest' })
  }

  function move(step: 1 | -1): void {
    const n = shownHits.value.length
    if (n === 0) return
    selected.value = Math.max(0, Math.min(n - 1, selected.value + step))
    rowBudget.value = Math.max(rowBudget.value, selected.value + 1)
    void nextTick(() => scrollSelectedIntoView())
  }

  function open(index: number): void {
    selected.value = index
    const hit = shownHits.value[index]
    if (hit) void openSearchHit(hit)
  }

  // Enter opens the selected hit, or runs the search at once when there is none.
  function enter(): void {
    if (shownHits.value.length > 0) open(selected.value)
    else if (search.query.trim()) search.runNow()
  }

  function hitTip(hit: SearchHit): string {
    const category = fileCategory(lastSegment(hit.relPath || hit.path))
    const key = category === 'md' || category === 'text' || category === 'code' ? 'search.lineOpen' : 'search.lineOpenSystem'
    return t(key, { line: hit.line })
  }

  function toggleFlag(flag: 'caseSensitive' | 'isRegex' | 'markdown'): void {
    if (flag === 'markdown') search.includeGlob = search.includeGlob === MARKDOWN_GLOB ? null : MARKDOWN_GLOB
    else search[flag] = !search[flag]
    if (search.query.trim()) search.scheduleRun(0)
  }

  const state = computed<GlobalBody>(() => {
    if (!workspace.root) return 'noWorkspace'
    if (search.error) return 'error'
    if (search.searching) return 'searching'
    if (!input.value && search.hits.length === 0) return 'startTyping'
    return search.hits.length > 0 ? 'hits' : 'noHits'
  })

  const selectedShown = computed(() => visibleGroups.value.some((g) => g.rows.some((r) => r.index === selected.value)))

  return { selected, visibleGroups, selectedShown, state, move, open, enter, hitTip, toggleFlag }
}

export type WorkspaceHits = ReturnType<typeof useWorkspaceHits>
