// The one way a file reaches the main screen: a text tab, a preview tab, or the system's default
// program. Every entry point (tree, picker, drop, command line, second launch, links) ends here.
import { useI18n } from '@/i18n'
import { allowAssetDir, getFileMeta, openInSystem, probePreviewKind, probeTextFile, toIpcError } from '@/native'
import { fileCategory } from '@/lib/fileCategory'
import { isWindowsPath, lastSegment, parentPath } from '@/lib/paths'
import { useEditorStore } from '@/stores/editor'
import { useToastsStore } from '@/stores/toasts'
import { useSettingsStore } from '@/stores/settings'
import { useSidebarStore } from '@/stores/sidebar'
import { type DocumentTab, isViewMode, useTabsStore, type ViewMode } from '@/stores/tabs'
import { useWorkspaceStore } from '@/stores/workspace'
import { focusDocument, treeHoldsKeys } from './documentFocus'

export type RouteResult = 'text' | 'handled' | 'rejected'

export interface RouteOptions {
  // False: a file the application cannot show is rejected instead of going to the default program.
  allowSystem?: boolean
  // The default program never gets an executable (links inside documents).
  refuseExecutable?: boolean
  // The opened document takes the keyboard focus (not for the files of the command line).
  focus?: boolean
}

export interface OpenDocumentOptions {
  // The view the tab opens in; by default the source view for markup and code, else the setting.
  mode?: ViewMode
  // The caller has routed the file already and knows it is text.
  routed?: boolean
  refuseExecutable?: boolean
  focus?: boolean
}

export const MAX_RECENT_FILES = 20

// Files that open in the source view: markup and rich-text documents and code.
export function isEditTypePath(path: string): boolean {
  return /\.(html?|svg|qd)$/i.test(path) || fileCategory(lastSegment(path)) === 'code'
}

function showError(error: unknown): void {
  useToastsStore().showToast(toIpcError(error).message, 'error')
}

// Opens the folder of a document to the local-file endpoint before its tab shows, so the first
// request for the picture (or a picture of the document) is not refused; pictures may not show
// when it fails.
async function allowFolderOf(path: string): Promise<void> {
  const folder = parentPath(path)
  if (folder) await allowAssetDir(folder).catch(() => {})
}

// The tree opens down to a file that was opened and selects it.
function showInTree(path: string): void {
  const ws = useWorkspaceStore()
  ws.expandTo(path)
  ws.select(path)
}

export function recordRecentFile(path: string): void {
  const settings = useSettingsStore()
  const previous = settings.settings.recentFiles.filter((f) => f.path !== path)
  settings.update({ recentFiles: [{ path, openedAtMs: Date.now() }, ...previous].slice(0, MAX_RECENT_FILES) })
}

export async function routeOpen(path: string, options: RouteOptions = {}): Promise<RouteResult> {
  const { allowSystem = true, refuseExecutable = false, focus = true } = options
  try {
    if (await probeTextFile(path)) return 'text'
    const kind = await probePreviewKind(path).catch(() => null)
    if (kind) {
      await allowFolderOf(path)
      const tab = useTabsStore().openPreviewByPath(path, kind)
      if (focus) void focusDocument(tab.id)
      showInTree(path)
      recordRecentFile(path)
      return 'handled'
    }
    if (!allowSystem) return 'rejected'
    await openInSystem(path, { refuseExecutable })
    const { t } = useI18n()
    useToastsStore().showToast(t('workbench.toast.openedBySystem', { name: lastSegment(path) }), 'info')
    return 'handled'
  } catch (error) {
    showError(error)
    return 'handled'
  }
}

export async function openDocument(path: string, options: OpenDocumentOptions = {}): Promise<DocumentTab | undefined> {
  const { mode, routed = false, refuseExecutable = false, focus = true } = options
  if (!routed && (await routeOpen(path, { refuseExecutable, focus })) !== 'text') return undefined
  const setting = useSettingsStore().settings.editorMode
  const chosen: ViewMode =
    mode ?? (isEditTypePath(path) ? 'edit' : isViewMode(setting) ? setting : 'split')
  try {
    await allowFolderOf(path)
    const tab = await useTabsStore().openByPath(path, chosen)
    if (focus) void focusDocument(tab.id)
    showInTree(path)
    recordRecentFile(path)
    return tab
  } catch (error) {
    showError(error)
    return undefined
  }
}

// Command line and second launch: one after another; answers the last opened tab. They leave the
// focus where it is: the window may not even be the user's.
export async function openPaths(paths: readonly string[]): Promise<DocumentTab | undefined> {
  const tabs = useTabsStore()
  let result: DocumentTab | undefined
  for (const path of paths) result = (await openDocument(path, { focus: false })) ?? tabs.activeTab ?? result
  if (tabs.activeTab?.kind === 'image') useEditorStore().pageFull = true
  return result
}

// Tree (and welcome tree) clicks: a single click never starts the default program. A file the
// sidebar's tree opens leaves the keys with the tree, so that its arrows go on moving there.
export async function openFromTree(path: string, allowSystem: boolean): Promise<void> {
  const focus = !treeHoldsKeys()
  if ((await routeOpen(path, { allowSystem, focus })) !== 'text') return
  const mode: ViewMode = isEditTypePath(path) ? 'edit' : 'read'
  useEditorStore().setMode(mode)
  await openDocument(path, { mode, routed: true, focus })
}

// The tree's entry for editing: the view switches before the file opens.
export async function openForEditing(path: string): Promise<void> {
  useEditorStore().setMode('edit')
  await openDocument(path, { mode: 'edit' })
}

export type TreeOpening = 'click' | 'dbl' | 'edit'

// What a file row of a tree (the sidebar's, or the welcome desk's rail) asks for: a click, a
// double click (and Enter and the menu's Open), or the entry for editing. The sidebar shows, so
// a file opened from the desk's rail has its tree beside it.
export async function openTreeFile(path: string, how: TreeOpening): Promise<void> {
  useSidebarStore().show()
  if (how === 'edit') await openForEditing(path)
  else await openFromTree(path, how === 'dbl')
}

// The welcome screen's continue-editing and read-only entries: the opened tab shows `mode`.
export async function openInMode(path: string, mode: ViewMode): Promise<void> {
  const tab = await openDocument(path, { mode })
  if (!tab) return
  tab.mode = mode
  useEditorStore().setMode(mode)
}

// A file picked in the application's own picker: its folder is authorised before it is probed.
export async function openPickedFile(path: string): Promise<void> {
  try {
    const folder = parentPath(path)
    if (folder) await allowAssetDir(folder)
  } catch (error) {
    showError(error)
    return
  }
  await openDocument(path)
}

// Files dropped on the window: previews open, files the application cannot show are counted and
// never handed to the default program, and the text files open last, in drop order.
export async function openDropped(paths: readonly string[]): Promise<void> {
  if (paths.length === 0) return
  const textPaths: string[] = []
  let skipped = 0
  for (const path of paths) {
    const route = await routeOpen(path, { allowSystem: false })
    if (route === 'text') textPaths.push(path)
    else if (route === 'rejected') skipped += 1
  }
  const editor = useEditorStore()
  if (skipped > 0) {
    const { t } = useI18n()
    useToastsStore().showToast(t('workbench.toast.skippedUnopenable', { n: String(skipped) }), 'info')
  }
  if (textPaths.length === 0) return
  editor.setMode(isEditTypePath(textPaths[0]) ? 'edit' : 'read')
  for (const path of textPaths) await openDocument(path, { mode: isEditTypePath(path) ? 'edit' : 'read', routed: true })
}

function decodeTarget(target: string): string {
  try {
    return decodeURIComponent(target)
  } catch {
    return target
  }
}

// The file a document link names: without fragment and query, resolved against the document's
// folder unless absolute; "" when nothing is left.
export function resolveLinkTarget(docPath: string, target: string): string {
  const bare = decodeTarget(target).split('#')[0].split('?')[0]
  if (!bare) return ''
  if (/^[A-Za-z]:[\\/]/.test(bare) || bare.startsWith('\\\\') || bare.startsWith('/')) return bare
  const folder = parentPath(docPath)
  // A root folder ("/", "C:\") ends in its separator: its empty last segment is no folder.
  const segments = folder ? folder.split(isWindowsPath(folder) ? /[\\/]/ : '/').filter((segment, i) => i === 0 || segment !== '') : []
  // A POSIX folder starts with an empty segment (the root), which ".." never removes.
  const root = segments[0] === '' ? 1 : 0
  for (const segment of bare.split(/[\\/]/)) {
    if (segment === '' || segment === '.') continue
    if (segment === '..') {
      if (segments.length > root) segments.pop()
    } else segments.push(segment)
  }
  return segments.join(isWindowsPath(folder) ? '\\' : '/')
}

// A link inside the active document to another file.
export async function openDocLink(target: string): Promise<void> {
  const { t } = useI18n()
  const docPath = useTabsStore().activeTab?.path
  if (!docPath) {
    useToastsStore().showToast(t('workbench.toast.docLinkNoBase'), 'error')
    return
  }
  const resolved = resolveLinkTarget(docPath, target)
  if (!resolved) return
  try {
    await getFileMeta(resolved)
  } catch {
    useToastsStore().showToast(t('workbench.toast.docLinkMiss', { path: resolved }), 'error')
    return
  }
  await openDocument(resolved, { refuseExecutable: true })
}

// File menu: a new empty document, shown in the source view.
export function newDocument(kind: 'md' | 'qd' | 'txt'): DocumentTab {
  const tab = useTabsStore().newUntitled('', 'edit', kind === 'txt' ? 'code' : kind)
  useEditorStore().setMode('edit')
  void focusDocument(tab.id, { holdKeys: true })
  return tab
}
