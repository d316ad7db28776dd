// Writing documents back: edits from the engines, save in place in the document's own encoding,
// Save As through the application's picker, and the shared save-path request of the exports.
import { detectLineEnding, restoreLineEnding } from '@/lib/lineEnding'
import { useI18n } from '@/i18n'
import { isPathInside, lastSegment, parentPath } from '@/lib/paths'
import { allowAssetDir, IpcError, readFile, saveTextAt, toIpcError, writeFileAtomic } from '@/native'
import { useDiskStateStore } from '@/stores/diskState'
import { useEditorStore } from '@/stores/editor'
import { useToastsStore } from '@/stores/toasts'
import { useFilePickerStore } from '@/stores/filePicker'
import { useSettingsStore } from '@/stores/settings'
import { type DocumentTab, isPreviewKind, kindFromPath, useTabsStore } from '@/stores/tabs'
import { useWorkspaceStore } from '@/stores/workspace'
import { rebaseAssetRefs } from '@/wordImport/images'
import { useExternalWatchStore } from '@/stores/externalWatch'
import { recordRecentFile } from './openFlow'
import { notePetSaved, notePetSaveFailed } from './petSaveNotes'

// The host's own sentence for an encoding refusal, else the catalogue text of the code.
export function saveErrorText(error: unknown): string {
  const e = toIpcError(error)
  if (e.code === 'ENCODING_ERROR' && e.rawMessage) return e.rawMessage.replace(/^encoding error:\s*/i, '')
  return e.message
}

// The last segment without its extension, then "." and `ext`; "export" for an empty name.
export function exportFileName(pathOrTitle: string, ext: string): string {
  const name = pathOrTitle ? lastSegment(pathOrTitle) : ''
  const dot = name.lastIndexOf('.')
  const stem = dot >= 0 ? name.slice(0, dot) : name
  return `${stem || 'export'}.${ext}`
}

function lastWorkspace(): string | null {
  return useSettingsStore().settings.lastWorkspace || null
}

// Asks the picker for a file to write; the chosen full path, or null on cancel.
export function askSavePath(title: string, defaultName: string, ext: string, startFolder?: string | null): Promise<string | null> {
  return useFilePickerStore().open({
    mode: 'save',
    title,
    initialPath: startFolder || lastWorkspace() || '',
    defaultName,
    ext,
  })
}

function toast(key: string, params: Record<string, string>, kind: string): void {
  const { t } = useI18n()
  useToastsStore().showToast(t(key, params), kind)
}

// The new text of the active document from its engine.
export function applyEdit(text: string): void {
  const tabs = useTabsStore()
  const id = tabs.activeId
  if (id) tabs.markEdited(id, text)
}

// One write in place, expecting the file to be as the application last read or wrote it (the
// host compares under the same open as the write); false when it was not, and nothing was written.
async function writeExpecting(tab: DocumentTab, path: string, bytes: string): Promise<boolean> {
  const disk = useDiskStateStore()
  const seen = disk.lastSeen(tab.id)
  const expect = seen ? { size: seen.size, mtimeMs: seen.mtimeMs, hash: seen.hash } : null
  try {
    await disk.track(tab.id, () => writeFileAtomic(path, bytes, tab.hadBom, tab.encoding, tab.hadDecodeErrors, expect))
    return true
  } catch (error) {
    if (toIpcError(error).code === 'CONFLICT') return false
    throw error
  }
}

// Writes `text` over the tab's file in its own encoding and marks the tab saved, in one call
// (Ctrl+S, auto save and save-and-close alike); false, without writing, when another program
// changed the file since the application last read or wrote it: the external-change question
// is asked instead (or is open already). What was found then is remembered, so after the user
// keeps their version the next save writes; a file rewritten with a text the tab already knows
// is no change.
export async function writeInPlace(tab: DocumentTab, text: string = tab.content): Promise<boolean> {
  if (tab.path === null) throw new IpcError('INVALID_ARG', 'untitled')
  const path = tab.path
  const disk = useDiskStateStore()
  const watch = useExternalWatchStore()
  return disk.serial(tab.id, async () => {
    // While the question about this file is open, nothing is written over it.
    if (watch.isAsking(tab.id)) return false
    // The engines hand back LF text; the file keeps the line ending it was read with.
    const bytes = restoreLineEnding(text, tab.lineEnding ?? detectLineEnding(tab.savedContent))
    if (!(await writeExpecting(tab, path, bytes))) {
      const read = await readFile(path).catch(() => null)
      if (read) disk.remember(tab.id, read)
      const sameText = read && (read.content === tab.savedContent || read.content === tab.content)
      if (!sameText || !(await writeExpecting(tab, path, bytes))) {
        watch.askAboutOutsideChange(tab.id, tab.title)
        return false
      }
    }
    useTabsStore().markSaved(tab.id, bytes)
    return true
  })
}

// Save in place, showing the outcome; false when the write failed or was held back.
export async function saveTabShowingResult(tab: DocumentTab): Promise<boolean> {
  try {
    const written = await writeInPlace(tab)
    if (written) notePetSaved(false)
    return written
  } catch (error) {
    toast('workbench.toast.saveFailed', { msg: saveErrorText(error) }, 'error')
    notePetSaveFailed(error)
    return false
  }
}

// Toolbar Save, Ctrl+S and the engines' save event.
export async function saveActive(): Promise<void> {
  const editor = useEditorStore()
  const tab = useTabsStore().activeTab
  if (!tab || editor.saving) return
  if (isPreviewKind(tab.kind)) {
    toast('workbench.toast.previewReadonlySave', {}, 'info')
    return
  }
  if (tab.path === null) {
    await saveActiveAs()
    return
  }
  editor.saving = true
  try {
    if (await saveTabShowingResult(tab)) toast('workbench.toast.saved', { name: lastSegment(tab.path) }, 'success')
  } finally {
    editor.saving = false
  }
}

// The title's extension when it is 1 to 8 letters or digits, else by kind.
function suggestedExt(tab: DocumentTab): string {
  const match = /\.([A-Za-z0-9]{1,8})$/.exec(tab.title)
  if (match) return match[1].toLowerCase()
  return tab.kind === 'qd' ? 'qd' : tab.kind === 'md' ? 'md' : 'txt'
}

// Save As for the active tab as UTF-8; the new path, or null when cancelled or failed.
export async function saveActiveAs(): Promise<string | null> {
  const tabs = useTabsStore()
  const tab = tabs.activeTab
  if (!tab) return null
  if (isPreviewKind(tab.kind)) {
    toast('workbench.toast.previewReadonlySave', {}, 'info')
    return null
  }
  const { t } = useI18n()
  try {
    const chosen = await askSavePath(t('toolbar.saveAs'), tab.title, suggestedExt(tab), tab.path ? parentPath(tab.path) : null)
    if (!chosen) return null
    // A draft whose pictures were stored beside its proposed place (a Word import) keeps them
    // reachable from the folder it is saved in.
    const draftFolder = tab.path === null && tab.draftPath ? parentPath(tab.draftPath) : ''
    const targetFolder = parentPath(chosen)
    const text = draftFolder && targetFolder ? rebaseAssetRefs(tab.content, draftFolder, targetFolder) : tab.content
    const result = await useDiskStateStore().track(tab.id, () => saveTextAt(chosen, text))
    const path = result.path
    tabs.updateTab(tab.id, {
      path,
      title: lastSegment(path),
      kind: kindFromPath(path),
      encoding: 'utf-8',
      hadBom: false,
      isUtf8: true,
      hadDecodeErrors: false,
      content: text,
    })
    tabs.markSaved(tab.id, text)
    // A file saved into the open workspace shows up in its tree (the store lists the tree again
    // after the program's writes), opened down to it.
    const ws = useWorkspaceStore()
    if (ws.root && isPathInside(ws.root, path)) ws.expandTo(path)
    recordRecentFile(path)
    const folder = parentPath(path)
    if (folder) allowAssetDir(folder).catch(() => {})
    toast('workbench.toast.savedAs', { name: lastSegment(path) }, 'success')
    notePetSaved(false)
    return path
  } catch (error) {
    toast('workbench.toast.saveAsFailed', { msg: toIpcError(error).message }, 'error')
    notePetSaveFailed(error)
    return null
  }
}
