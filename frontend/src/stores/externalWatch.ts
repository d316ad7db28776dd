// Notices when the active document was changed on disk by another program: a clean tab is
// reloaded, a dirty one asks through the conflict dialog. The application's own writes never count.
import { defineStore } from 'pinia'
import { computed, ref } from 'vue'
import { useI18n } from '@/i18n'
import { getFileMeta, readFile, toIpcError } from '@/native'
import { useDiskStateStore } from '@/stores/diskState'
import { useEditorStore } from '@/stores/editor'
import { useToastsStore } from '@/stores/toasts'
import { isPreviewKind, useTabsStore } from '@/stores/tabs'

export const WATCH_INTERVAL_MS = 4000
export const WATCH_MIN_GAP_MS = 1500

export interface Conflict {
  tabId: string
  title: string
}

export const useExternalWatchStore = defineStore('externalWatch', () => {
  const tabs = useTabsStore()
  const editor = useEditorStore()
  const disk = useDiskStateStore()
  const conflict = ref<Conflict | null>(null)
  // Questions about other documents asked while one is shown; each comes up in turn.
  const waiting = ref<Conflict[]>([])
  const focused = ref(true)
  let running = false
  let lastCheck = Number.NEGATIVE_INFINITY

  async function reload(tabId: string): Promise<void> {
    const { t } = useI18n()
    try {
      await tabs.reloadTab(tabId)
      useToastsStore().showToast(t('workbench.external.reloaded'), 'success')
    } catch (error) {
      useToastsStore().showToast(toIpcError(error).message, 'error')
    }
  }

  async function check(): Promise<void> {
    const tab = tabs.activeTab
    if (conflict.value || editor.saving || !tab || isPreviewKind(tab.kind) || tab.path === null) return
    if (disk.isWriting(tab.id)) return
    const now = Date.now()
    if (now - lastCheck < WATCH_MIN_GAP_MS) return
    lastCheck = now
    const { id, path } = tab
    // A write of our own that starts while the check waits makes its answers stale.
    const stale = () => disk.isWriting(id) || conflict.value !== null
    const meta = await getFileMeta(path).catch(() => null)
    const seen = disk.lastSeen(id)
    if (!meta || stale() || (seen && meta.mtimeMs === seen.mtimeMs && meta.size === seen.size)) return
    const read = await readFile(path).catch(() => null)
    if (!read || stale()) return
    disk.remember(id, read)
    const current = tabs.tabs.find((t) => t.id === id)
    if (!current || current.path !== path) return
    if (read.content === current.savedContent || read.content === current.content) return
    if (!current.isDirty) await reload(id)
    else conflict.value = { tabId: id, title: current.title }
  }

  // One check at a time; a call while one runs returns at once.
  async function checkActive(): Promise<void> {
    if (running) return
    running = true
    try {
      await check()
    } finally {
      running = false
    }
  }

  const isOpen = (tabId: string) => tabs.tabs.some((t) => t.id === tabId)

  // The next waiting question whose document is still open, or none.
  function showNext(): void {
    let next = waiting.value.shift() ?? null
    while (next && !isOpen(next.tabId)) next = waiting.value.shift() ?? null
    conflict.value = next
  }

  async function resolveReload(): Promise<void> {
    const c = conflict.value
    showNext()
    if (c && isOpen(c.tabId)) await reload(c.tabId)
  }

  // A save that found the file changed on disk (or a restored draft whose file changed while the
  // application was closed) asks the same question instead of writing.
  function askAboutOutsideChange(tabId: string, title: string): void {
    if (isAsking(tabId)) return
    if (conflict.value) waiting.value.push({ tabId, title })
    else conflict.value = { tabId, title }
  }

  // True while a question about the tab's file is shown or waits: nothing is written over it.
  function isAsking(tabId: string): boolean {
    return conflict.value?.tabId === tabId || waiting.value.some((c) => c.tabId === tabId)
  }

  function resolveKeep(): void {
    showNext()
  }

  function setFocused(value: boolean): void {
    focused.value = value
    if (value) void checkActive()
  }

  // The conflict dialog's props: shown while a conflict waits, naming its document.
  const dialogProps = computed(() => {
    const { t } = useI18n()
    return {
      visible: conflict.value !== null,
      title: t('workbench.external.title'),
      message: t('workbench.external.message', { name: conflict.value?.title ?? '' }),
      confirmText: t('workbench.external.reload'),
      cancelText: t('workbench.external.keep'),
    }
  })

  return { conflict, dialogProps, focused, checkActive, askAboutOutsideChange, isAsking, resolveReload, resolveKeep, setFocused }
})

// The watcher's timer and focus subscription, for the life of the main screen.
export function startExternalWatch(onFocusChanged: (handler: (focused: boolean) => void) => () => void): () => void {
  const watcher = useExternalWatchStore()
  const timer = setInterval(() => {
    if (watcher.focused) void watcher.checkActive()
  }, WATCH_INTERVAL_MS)
  let unlisten = () => {}
  try {
    unlisten = onFocusChanged((focused) => watcher.setFocused(focused))
  } catch {
    // Without focus notifications the timer still checks.
  }
  return () => {
    clearInterval(timer)
    unlisten()
  }
}
