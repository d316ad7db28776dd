// The main screen's start-up: queued command-line files, settings, window listeners and the
// restored session, in an order that leaves the command-line file last and active.
import { nextTick, ref } from 'vue'
import { lastSegment } from '@/lib/paths'
import { takePendingOpenArgs } from '@/native'
import { currentWindow, listen } from '@/shell'
import { useEditorStore } from '@/stores/editor'
import { useSettingsStore } from '@/stores/settings'
import { isViewMode, kindFromPath, useTabsStore, type DocumentTab } from '@/stores/tabs'
import { installZoomWheel } from '@/theme/controls'
import { prefetchEngine } from './engineCommands'
import { openDropped, openPaths } from './openFlow'
import { useWordImportStore } from '@/wordImport/wordImportStore'
import { reopenLastWorkspace } from './workspaceActions'
import { applyRestoredMode, restoreSession, watchSession, type RestoreResult } from '@/session/session'

const ENGINE_EXTENSION_KINDS: ReadonlySet<string> = new Set(['md', 'qd'])
const NOTHING_RESTORED: RestoreResult = { restored: false, activeTab: null }

function asPathList(payload: unknown): string[] {
  return Array.isArray(payload) ? payload.filter((p): p is string => typeof p === 'string') : []
}

export function useStartup() {
  const booting = ref(true)
  const bootName = ref('')
  const cleanups: Array<() => void> = []

  // The leave confirmation of the web view while a tab has unsaved changes.
  function onBeforeUnload(event: BeforeUnloadEvent): void {
    if (useTabsStore().dirtyCount === 0) return
    event.preventDefault()
    event.returnValue = ''
  }

  async function start(): Promise<void> {
    const editor = useEditorStore()
    const settings = useSettingsStore()
    const tabs = useTabsStore()

    const settingsLoaded = settings.load()
    // Subscribe before taking the queue: the host sends the event only after the page took it.
    // Files handed over open once the settings are in, so that recording them cannot write
    // the defaults over the user's settings.
    try {
      cleanups.push(
        listen<unknown>('open-file-args', (payload) => {
          void settingsLoaded.then(() => openPaths(asPathList(payload)))
        }),
      )
    } catch {
      // Without the subscription the start-up goes on with the queued files only.
    }
    const queued = asPathList(await takePendingOpenArgs().catch(() => []))
    if (queued.length > 0) bootName.value = lastSegment(queued[0])
    else booting.value = false
    // The engine of the file that will be shown starts loading while the settings and the file
    // are read. Only extensions that name an engine: anything else may turn out to be a preview.
    const shown = queued.at(-1)
    if (shown && ENGINE_EXTENSION_KINDS.has(kindFromPath(shown))) prefetchEngine(shown)

    await settingsLoaded
    if (isViewMode(settings.editorMode)) editor.setMode(settings.editorMode)
    // The editing engines are loaded with their views; there is nothing to fetch ahead yet.

    cleanups.push(installZoomWheel())
    window.addEventListener('beforeunload', onBeforeUnload)
    cleanups.push(() => window.removeEventListener('beforeunload', onBeforeUnload))
    // A reload sends a settings change still waiting for its delay (the host outlives the page).
    const onPageHide = () => void settings.flushSettings()
    window.addEventListener('pagehide', onPageHide)
    cleanups.push(() => window.removeEventListener('pagehide', onPageHide))
    try {
      cleanups.push(
        currentWindow().onDragDropEvent((event) => {
          // The Word import dialog takes drops itself while it is open.
          if (event.type === 'drop' && !useWordImportStore().visible) void openDropped(event.paths)
        }),
      )
    } catch {
      // Drops stay unhandled.
    }

    // The last workspace comes back alongside the session, without holding it up.
    void reopenLastWorkspace()

    const restoring = Promise.resolve()
      .then(() => restoreSession())
      .catch(() => NOTHING_RESTORED)

    try {
      let cliTab: DocumentTab | undefined
      if (queued.length > 0) {
        cliTab = await openPaths(queued)
        booting.value = false
      }

      const restore = await restoring
      applyRestoredMode(restore.restored ? restore.activeTab : null)

      // Restored tabs and hand-offs that arrived meanwhile go before the command-line file.
      if (cliTab && tabs.tabs.some((t) => t.id === cliTab.id)) {
        const last = tabs.tabs[tabs.tabs.length - 1]
        if (last.id !== cliTab.id) tabs.moveTab(cliTab.id, last.id, 'after')
        tabs.activate(cliTab.id)
        if (cliTab.kind === 'image') editor.pageFull = true
      }
    } finally {
      // The screen the start-up ends on (the file's first screen, the restored tabs or the
      // welcome screen) is in the DOM: the window, unmapped so far, is painted once with it.
      // Unanswered, the host maps the window after its own wait.
      await nextTick()
      currentWindow().show().catch(() => {})
    }

    cleanups.push(watchSession())
  }

  function stop(): void {
    for (const cleanup of cleanups.splice(0)) cleanup()
  }

  return { booting, bootName, start, stop }
}
