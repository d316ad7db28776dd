// The open documents in tab-bar order, the active one, and the rule by which a tab counts as changed.
import { defineStore } from 'pinia'
import { computed, ref } from 'vue'
import { probeTextFile, readFile, type PreviewKind, type ReadFileResult } from '@/native'
import { isPreviewKind, isViewMode, type DocKind, type EditableKind, type ViewMode } from '@/lib/docKinds'
import { detectLineEnding, toLf, type LineEnding } from '@/lib/lineEnding'
import { lastSegment, remapPath } from '@/lib/paths'
import { useDiskStateStore } from './diskState'

export type { DocKind, EditableKind, ViewMode }
export { isPreviewKind, isViewMode }

export interface DocumentTab {
  id: string
  path: string | null
  draftPath: string | null
  title: string
  content: string
  savedContent: string
  isDirty: boolean
  encoding: string
  hadBom: boolean
  isUtf8: boolean
  hadDecodeErrors: boolean
  mode: ViewMode
  cursorLine: number
  kind: DocKind
  reloadSeq?: number
  // The line ending the document was read with; saving writes it back (LF when absent).
  lineEnding?: LineEnding
}

export interface UntitledOptions {
  title?: string
  draftPath?: string | null
}

export function sameContent(a: string, b: string): boolean {
  return a === b || toLf(a) === toLf(b)
}

// By the extension after the last dot of the whole lowercased path (none when that dot is its
// first or last character).
export function kindFromPath(path: string): EditableKind {
  const lower = path.toLowerCase()
  const dot = lower.lastIndexOf('.')
  const ext = dot <= 0 || dot === lower.length - 1 ? '' : lower.slice(dot + 1)
  switch (ext) {
    case 'html':
    case 'htm':
      return 'html'
    case 'svg':
      return 'svg'
    case 'md':
    case 'markdown':
    case 'mdx':
      return 'md'
    case 'qd':
      return 'qd'
    default:
      return 'code'
  }
}

// The untitled titles are the same in every language.
function untitledTitle(kind: DocKind): string {
  if (kind === 'md') return '未命名.md'
  if (kind === 'qd') return '未命名.qd'
  return '未命名.txt'
}

// Ids are never reused while the page lives, whichever store instance made them.
let lastTabNumber = 0
const nextTabId = () => `tab-${++lastTabNumber}`

// A new tab of `kind`: clean, UTF-8 without a byte order mark, caret on line 1, unless the
// fields say otherwise.
function makeTab(kind: DocKind, mode: ViewMode, fields: Partial<Omit<DocumentTab, 'id' | 'kind' | 'mode'>>): DocumentTab {
  return {
    id: nextTabId(),
    path: null,
    draftPath: null,
    title: '',
    content: '',
    savedContent: '',
    isDirty: false,
    encoding: 'utf-8',
    hadBom: false,
    isUtf8: true,
    hadDecodeErrors: false,
    cursorLine: 1,
    ...fields,
    mode,
    kind,
  }
}

// The fields a read of the file on disk decides: its text (saved as read) and its encoding.
export function fieldsOfRead(result: ReadFileResult) {
  return {
    content: result.content,
    savedContent: result.content,
    encoding: result.encoding,
    hadBom: result.hadBom,
    isUtf8: result.isUtf8,
    hadDecodeErrors: result.hadDecodeErrors,
    lineEnding: detectLineEnding(result.content),
  }
}

export const useTabsStore = defineStore('tabs', () => {
  const tabs = ref<DocumentTab[]>([])
  const activeId = ref<string | null>(null)

  const activeTab = computed(() => tabs.value.find((t) => t.id === activeId.value))
  const dirtyCount = computed(() => tabs.value.filter((t) => t.isDirty).length)
  const activeIsPreview = computed(() => !!activeTab.value && isPreviewKind(activeTab.value.kind))

  const byId = (id: string) => tabs.value.find((t) => t.id === id)
  const byPath = (path: string) => tabs.value.find((t) => t.path === path)

  // Appends and activates; answers the stored (reactive) tab.
  function appendActive(tab: DocumentTab): DocumentTab {
    tabs.value.push(tab)
    activeId.value = tab.id
    return tabs.value[tabs.value.length - 1]
  }

  function setActiveMode(mode: ViewMode): void {
    if (activeTab.value) activeTab.value.mode = mode
  }

  function openFile(result: ReadFileResult, mode: ViewMode): DocumentTab {
    const existing = byPath(result.path)
    if (existing) {
      activeId.value = existing.id
      return existing
    }
    const tab = appendActive(
      makeTab(kindFromPath(result.path), mode, { path: result.path, title: lastSegment(result.path), ...fieldsOfRead(result) }),
    )
    // What was read is what a save in place expects to find.
    useDiskStateStore().remember(tab.id, result)
    return tab
  }

  async function openByPath(path: string, mode: ViewMode): Promise<DocumentTab> {
    const existing = byPath(path)
    if (existing) {
      activeId.value = existing.id
      return existing
    }
    return openFile(await readFile(path), mode)
  }

  function openPreviewByPath(path: string, kind: PreviewKind): DocumentTab {
    const existing = byPath(path)
    if (existing) {
      activeId.value = existing.id
      return existing
    }
    return appendActive(makeTab(kind, 'read', { path, title: lastSegment(path), isUtf8: false }))
  }

  function addRestored(fields: Omit<DocumentTab, 'id'>): DocumentTab {
    tabs.value.push(makeTab(fields.kind, fields.mode, fields))
    return tabs.value[tabs.value.length - 1]
  }

  function newUntitled(
    content: string,
    mode: ViewMode,
    kind: DocKind = 'md',
    html = '',
    options: UntitledOptions = {},
  ): DocumentTab {
    const text = kind === 'qd' ? html : content
    return appendActive(
      makeTab(kind, mode, {
        draftPath: options.draftPath ?? null,
        title: options.title ?? untitledTitle(kind),
        content: text,
        savedContent: text,
        isDirty: text !== '',
      }),
    )
  }

  function activate(id: string): void {
    if (byId(id)) activeId.value = id
  }

  function moveTab(id: string, targetId: string, place: 'before' | 'after'): void {
    const from = tabs.value.findIndex((t) => t.id === id)
    if (from < 0 || id === targetId) return
    const [tab] = tabs.value.splice(from, 1)
    const target = tabs.value.findIndex((t) => t.id === targetId)
    if (target < 0) tabs.value.splice(from, 0, tab)
    else tabs.value.splice(place === 'before' ? target : target + 1, 0, tab)
  }

  async function closeTab(id: string, confirm?: () => boolean | Promise<boolean>): Promise<boolean> {
    const tab = byId(id)
    if (!tab) return false
    if (tab.isDirty && confirm && !(await confirm())) return false
    // The list may have changed while the confirmation was open.
    const index = tabs.value.findIndex((t) => t.id === id)
    if (index < 0) return false
    tabs.value.splice(index, 1)
    if (activeId.value === id) {
      const next = tabs.value[Math.min(index, tabs.value.length - 1)]
      activeId.value = next ? next.id : null
    }
    return true
  }

  async function closeTabsBatch(ids: string[]): Promise<void> {
    const set = new Set(ids)
    const positions = tabs.value.flatMap((t, i) => (set.has(t.id) ? [i] : []))
    if (positions.length === 0) return
    const before = tabs.value[positions[0] - 1]
    const after = tabs.value[positions[positions.length - 1] + 1]
    const activeClosed = activeId.value !== null && set.has(activeId.value)
    tabs.value = tabs.value.filter((t) => !set.has(t.id))
    if (activeClosed) activeId.value = (before ?? after ?? tabs.value[0])?.id ?? null
  }

  function closeAll(): void {
    tabs.value = []
    activeId.value = null
  }

  function markDirty(id: string, text: string): void {
    const tab = byId(id)
    if (!tab || isPreviewKind(tab.kind)) return
    tab.content = text
    tab.isDirty = !sameContent(text, tab.savedContent)
  }

  // The LF form of the saved text of the tab last edited through an engine.
  let savedLf: { id: string; saved: string; lf: string } | null = null

  // An engine's edit (engines work on LF text): compared with the saved text's LF form, kept
  // while that text stays, so a keystroke in a large document rescans neither text.
  function markEdited(id: string, text: string): void {
    const tab = byId(id)
    if (!tab || isPreviewKind(tab.kind)) return
    if (savedLf?.id !== id || savedLf.saved !== tab.savedContent)
      savedLf = { id, saved: tab.savedContent, lf: toLf(tab.savedContent) }
    tab.content = text
    tab.isDirty = text !== savedLf.lf
  }

  // After a write of `text`: a tab edited again while the write ran stays dirty.
  function markSaved(id: string, text: string): void {
    const tab = byId(id)
    if (!tab) return
    tab.savedContent = text
    tab.isDirty = !sameContent(tab.content, text)
  }

  async function reloadTab(id: string): Promise<void> {
    const tab = byId(id)
    if (!tab || tab.path === null) return
    if (isPreviewKind(tab.kind)) {
      tab.reloadSeq = (tab.reloadSeq ?? 0) + 1
      return
    }
    const result = await readFile(tab.path)
    Object.assign(tab, { ...fieldsOfRead(result), isDirty: false })
    useDiskStateStore().remember(id, result)
  }

  function updateTab(id: string, patch: Partial<Omit<DocumentTab, 'id'>>): void {
    const tab = byId(id)
    if (tab) Object.assign(tab, patch)
  }

  // Preview tabs keep their kind; another editable kind needs the host's word that the new
  // name is a text file.
  async function retypeTab(tab: DocumentTab, path: string): Promise<void> {
    if (isPreviewKind(tab.kind)) return
    const kind = kindFromPath(path)
    if (kind === tab.kind) return
    const isText = await probeTextFile(path).catch(() => false)
    if (isText) tab.kind = kind
  }

  // After a rename or move of `oldPath` (a file, or a folder holding open files).
  async function retabPath(oldPath: string, newPath: string): Promise<void> {
    const retyped: DocumentTab[] = []
    for (const tab of tabs.value) {
      if (!tab.path) continue
      const moved = remapPath(tab.path, oldPath, newPath)
      if (moved === tab.path) continue
      if (tab.path === oldPath) retyped.push(tab)
      tab.path = moved
      tab.title = lastSegment(moved)
    }
    for (const tab of retyped) await retypeTab(tab, newPath)
  }

  return {
    tabs,
    activeId,
    activeTab,
    dirtyCount,
    activeIsPreview,
    setActiveMode,
    openFile,
    openByPath,
    openPreviewByPath,
    addRestored,
    newUntitled,
    activate,
    moveTab,
    closeTab,
    closeTabsBatch,
    closeAll,
    markDirty,
    markEdited,
    markSaved,
    reloadTab,
    updateTab,
    retabPath,
    retypeTab,
  }
})
