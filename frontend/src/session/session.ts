// The open tabs, unsaved drafts included, kept across restarts: the snapshot sent to the host
// after the tabs settle, and the reopening of its tabs at the next start.
import { watch } from 'vue'
import { parentPath, lastSegment } from '@/lib/paths'
import { makeDebounced } from '@/lib/debounce'
import { allowAssetDir, getSession, readFile, setSession, type PreviewKind, type ReadFileResult } from '@/native'
import { useEditorStore } from '@/stores/editor'
import { isPreviewKind, isViewMode, useTabsStore, type DocKind, type DocumentTab, type ViewMode } from '@/stores/tabs'
import { useExternalWatchStore } from '@/stores/externalWatch'

export const SESSION_VERSION = 1
export const SESSION_SAVE_DELAY_MS = 800

export interface SessionTab {
  path: string | null
  title: string
  kind: DocKind
  mode: ViewMode
  cursorLine: number
  isDirty: boolean
  draftPath?: string
  content?: string
  savedContent?: string
}

export interface SessionSnapshot {
  version: number
  tabs: SessionTab[]
  activeIndex: number | null
}

export interface RestoreResult {
  restored: boolean
  activeTab: DocumentTab | null
}

const NOTHING_RESTORED: RestoreResult = { restored: false, activeTab: null }
const UNTITLED_KINDS: ReadonlySet<string> = new Set(['md', 'qd', 'code'])

export function snapshotTab(tab: DocumentTab): SessionTab {
  const record: SessionTab = {
    path: tab.path,
    title: tab.title,
    kind: tab.kind,
    mode: tab.mode,
    cursorLine: tab.cursorLine,
    isDirty: tab.isDirty,
  }
  if (tab.draftPath) record.draftPath = tab.draftPath
  if (tab.isDirty) {
    record.content = tab.content
    record.savedContent = tab.savedContent
  }
  return record
}

export function buildSnapshot(tabs: readonly DocumentTab[], activeId: string | null): SessionSnapshot {
  const index = tabs.findIndex((t) => t.id === activeId)
  return { version: SESSION_VERSION, tabs: tabs.map(snapshotTab), activeIndex: index < 0 ? null : index }
}

// The snapshot as the host takes it: each tab's texts leave its record for top-level arguments
// (`text0`, `text1`, … named by `contentArg` / `savedContentArg`), since the bridge sends long
// top-level strings beside the request instead of escaping them into its JSON — for a large
// unsaved document that JSON cost more than the rest of a keystroke. The host puts them back.
export function sessionArgs(snapshot: SessionSnapshot | null): { snapshot: unknown; texts: Record<string, string> } {
  const texts: Record<string, string> = {}
  if (!snapshot) return { snapshot, texts }
  const argFor = (text: string): string => {
    const name = `text${Object.keys(texts).length}`
    texts[name] = text
    return name
  }
  const tabs = snapshot.tabs.map((tab) => {
    const { content, savedContent, ...record } = tab
    const sent: Record<string, unknown> = record
    if (content !== undefined) sent.contentArg = argFor(content)
    if (savedContent !== undefined) sent.savedContentArg = argFor(savedContent)
    return sent
  })
  return { snapshot: { ...snapshot, tabs }, texts }
}

// One write at a time, in call order: two writes racing on the host could leave the older one.
let lastWrite: Promise<void> = Promise.resolve()
// The automatic writer of each tabs store it watches (one per page load in the application).
const writers = new WeakMap<object, { cancel(): void }>()

export function saveSession(options: { dropDirty?: boolean } = {}): Promise<void> {
  const tabs = useTabsStore()
  // This write carries the latest state; a pending automatic one would only repeat it.
  writers.get(tabs)?.cancel()
  const list = options.dropDirty ? tabs.tabs.filter((t) => !t.isDirty) : tabs.tabs
  const snapshot = list.length === 0 ? null : buildSnapshot(list, tabs.activeId)
  const sent = sessionArgs(snapshot)
  lastWrite = lastWrite.then(() => setSession(sent.snapshot, sent.texts).then(() => {}, () => {}))
  return lastWrite
}

// Starts the automatic writer of the tabs store; answers its stop, which also drops a write still
// waiting for its delay. A store already watched gets no second writer, and a stop that does nothing.
export function watchSession(): () => void {
  const tabs = useTabsStore()
  if (writers.has(tabs)) return () => {}
  const write = makeDebounced(() => void saveSession(), SESSION_SAVE_DELAY_MS)
  writers.set(tabs, write)
  const unwatch = watch(
    () => [tabs.tabs, tabs.activeId] as const,
    () => write(),
    { deep: true },
  )
  return () => {
    unwatch()
    write.cancel()
    writers.delete(tabs)
  }
}

const isText = (value: unknown): value is string => typeof value === 'string'

function asRecord(value: unknown): Record<string, unknown> {
  return value !== null && typeof value === 'object' ? (value as Record<string, unknown>) : {}
}

// Reopens one stored tab with the result of reading its file (null: not read or unreadable).
// Answers the tab's id, or null when the tab does not come back.
export function restoreTab(stored: unknown, read: ReadFileResult | null): string | null {
  try {
    return reopen(asRecord(stored), read)
  } catch {
    return null
  }
}

function reopen(stored: Record<string, unknown>, read: ReadFileResult | null): string | null {
  const tabs = useTabsStore()
  const path = isText(stored.path) && stored.path !== '' ? stored.path : null
  const kind = isText(stored.kind) ? stored.kind : ''
  const mode = isViewMode(stored.mode) ? stored.mode : null
  const draft = stored.isDirty === true && isText(stored.content) ? stored.content : null
  const storedSaved = isText(stored.savedContent) ? stored.savedContent : null
  let tab: DocumentTab

  if (isPreviewKind(kind)) {
    if (path === null) return null
    tab = tabs.openPreviewByPath(path, kind as PreviewKind)
  } else if (path !== null) {
    if (read) tab = tabs.openFile(read, mode ?? 'split')
    else if (draft === null) return null
    else {
      const title = isText(stored.title) && stored.title ? stored.title : lastSegment(path)
      tab = tabs.addRestored({
        path,
        draftPath: null,
        title,
        content: draft,
        savedContent: storedSaved ?? draft,
        isDirty: true,
        encoding: 'utf-8',
        hadBom: false,
        isUtf8: true,
        hadDecodeErrors: false,
        mode: mode ?? 'edit',
        cursorLine: typeof stored.cursorLine === 'number' && stored.cursorLine > 0 ? stored.cursorLine : 1,
        kind: (kind || 'text') as DocKind,
      })
    }
    if (draft !== null) {
      tabs.updateTab(tab.id, { content: draft, savedContent: storedSaved ?? read?.content ?? draft, isDirty: true })
      // The file changed while the application was closed: the draft was made against another
      // text, so the user is asked before anything is written over the new one.
      if (read && storedSaved !== null && read.content !== storedSaved && read.content !== draft)
        useExternalWatchStore().askAboutOutsideChange(tab.id, tab.title)
    }
  } else if (UNTITLED_KINDS.has(kind) && draft !== null) {
    tab = tabs.newUntitled('', mode ?? 'edit', kind as DocKind, '', {
      title: isText(stored.title) && stored.title ? stored.title : undefined,
      draftPath: isText(stored.draftPath) && stored.draftPath ? stored.draftPath : null,
    })
    tabs.updateTab(tab.id, { content: draft, savedContent: storedSaved ?? '', isDirty: true })
  } else {
    return null
  }

  if (typeof stored.cursorLine === 'number' && stored.cursorLine > 1 && tab.cursorLine === 1) {
    tabs.updateTab(tab.id, { cursorLine: stored.cursorLine })
  }
  const folder = parentPath(tab.path ?? tab.draftPath ?? '')
  if (folder) void allowAssetDir(folder).catch(() => {})
  return tab.id
}

async function readStored(stored: unknown): Promise<ReadFileResult | null> {
  const record = asRecord(stored)
  if (!isText(record.path) || record.path === '' || (isText(record.kind) && isPreviewKind(record.kind))) return null
  const folder = parentPath(record.path)
  if (folder) await allowAssetDir(folder).catch(() => {})
  return readFile(record.path).catch(() => null)
}

export async function restoreSession(): Promise<RestoreResult> {
  let snapshot: unknown
  try {
    snapshot = await getSession()
  } catch {
    return NOTHING_RESTORED
  }
  const record = asRecord(snapshot)
  if (record.version !== SESSION_VERSION || !Array.isArray(record.tabs) || record.tabs.length === 0) {
    return NOTHING_RESTORED
  }
  const stored: unknown[] = record.tabs
  const reads = await Promise.all(stored.map(readStored))
  const ids = stored.map((tab, i) => restoreTab(tab, reads[i]))

  const tabs = useTabsStore()
  const index = record.activeIndex
  const activeId = typeof index === 'number' && Number.isInteger(index) && index >= 0 && index < ids.length ? ids[index] : null
  if (activeId) tabs.activate(activeId)
  return {
    restored: ids.some((id) => id !== null),
    activeTab: activeId ? (tabs.tabs.find((t) => t.id === activeId) ?? null) : null,
  }
}

// The editor follows the restored active tab's view mode; previews keep the current one.
export function applyRestoredMode(tab: DocumentTab | null | undefined): void {
  if (!tab || isPreviewKind(tab.kind)) return
  useEditorStore().setMode(tab.mode)
}
