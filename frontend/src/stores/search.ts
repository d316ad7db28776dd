// The search panel's state: whether it is shown and in which mode, and the workspace-wide search:
// query and flags, the hits of the current run streamed in from the host in batches of one
// animation frame, the count the host answered and the error shown; and the panel's two waits
// after typing (the workspace search, and the find in the document).
import { defineStore } from 'pinia'
import { ref, shallowRef } from 'vue'
import { useI18n } from '@/i18n'
import { searchInFiles, toIpcError, type SearchHit } from '@/native'
import { useToastsStore } from '@/stores/toasts'
import { useTabsStore } from '@/stores/tabs'
import { useWorkspaceStore } from '@/stores/workspace'

export type SearchMode = 'file' | 'global'

// Hits kept for the list, and the most the host is asked for: it stops sending there (the search
// benchmark in bench/app asks the same, read from here).
export const MAX_SHOWN_HITS = 500

export const useSearchStore = defineStore('search', () => {
  const visible = ref(false)
  // The panel's mode, kept while it is closed.
  const mode = ref<SearchMode>('file')
  // Every run takes the next value; only the latest run may change the store.
  let latestRun = 0
  const query = ref('')
  const caseSensitive = ref(false)
  const isRegex = ref(false)
  const includeGlob = ref<string | null>(null)
  const hits = shallowRef<SearchHit[]>([])
  const searching = ref(false)
  const total = ref(0)
  const error = ref('')
  let runTimer: ReturnType<typeof setTimeout> | undefined
  let findTimer: ReturnType<typeof setTimeout> | undefined

  function open(): void {
    visible.value = true
  }

  function close(): void {
    visible.value = false
  }

  function setMode(next: SearchMode): void {
    mode.value = next
  }

  // The find and search-all commands. Each answers whether it showed the panel: an open panel
  // takes the focus back at each of them (the panel listens to these actions).
  function openFind(): boolean {
    if (!useTabsStore().activeTab) {
      useToastsStore().showToast(useI18n().t('workbench.toast.openBeforeFind'), 'info')
      return false
    }
    mode.value = 'file'
    visible.value = true
    return true
  }

  function openGlobal(): boolean {
    mode.value = 'global'
    visible.value = true
    return true
  }

  function clear(): void {
    hits.value = []
    total.value = 0
    error.value = ''
  }

  // The workspace search runs `delay` ms after the last change (a blank query clears the list).
  function scheduleRun(delay: number): void {
    clearTimeout(runTimer)
    runTimer = setTimeout(() => {
      if (query.value.trim()) void run()
      else clear()
    }, delay)
  }

  function runNow(): void {
    clearTimeout(runTimer)
    void run()
  }

  // The find in the document commits its keyword `delay` ms after the last key.
  function scheduleFind(commit: () => void, delay: number): void {
    clearTimeout(findTimer)
    findTimer = setTimeout(commit, delay)
  }

  function cancelFind(): void {
    clearTimeout(findTimer)
  }

  function cancelWaits(): void {
    clearTimeout(runTimer)
    clearTimeout(findTimer)
  }

  async function run(): Promise<void> {
    const { t } = useI18n()
    const root = useWorkspaceStore().root
    if (!root) {
      error.value = t('search.needWorkspace')
      return
    }
    if (!query.value.trim()) {
      error.value = t('search.needQuery')
      return
    }
    error.value = ''
    const token = ++latestRun
    const current = () => token === latestRun
    hits.value = []
    searching.value = true

    let pending: SearchHit[] = []
    let frame: number | null = null
    const flush = () => {
      frame = null
      const batch = pending
      pending = []
      if (!current() || batch.length === 0) return
      hits.value = hits.value.concat(batch)
      if (hits.value.length >= MAX_SHOWN_HITS) searching.value = false
    }
    const onHit = (hit: SearchHit) => {
      if (!current()) return
      if (hits.value.length + pending.length >= MAX_SHOWN_HITS) {
        searching.value = false
        return
      }
      pending.push(hit)
      if (frame === null) frame = requestAnimationFrame(flush)
    }

    try {
      const count = await searchInFiles(
        {
          root,
          query: query.value,
          caseSensitive: caseSensitive.value,
          isRegex: isRegex.value,
          includeGlob: includeGlob.value,
          maxResults: MAX_SHOWN_HITS,
        },
        onHit,
      )
      if (current()) total.value = count
    } catch (e) {
      if (current()) error.value = toIpcError(e).message
    } finally {
      if (frame !== null) cancelAnimationFrame(frame)
      flush()
      if (current()) searching.value = false
    }
  }

  return {
    visible,
    mode,
    query,
    caseSensitive,
    isRegex,
    includeGlob,
    hits,
    searching,
    total,
    error,
    open,
    close,
    setMode,
    openFind,
    openGlobal,
    clear,
    scheduleRun,
    runNow,
    scheduleFind,
    cancelFind,
    cancelWaits,
    run,
  }
})
