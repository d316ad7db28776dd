// The search panel's requests turned into calls on the active engine and into the open flow, and
// closing the panel.
import { activeEngine } from '@/engineApi/activeEngine'
import { newScrollGeneration } from '@/engines/scrollRestore'
import { useI18n } from '@/i18n'
import { toLf } from '@/lib/lineEnding'
import { findTextMatches, replaceAllMatches } from '@/lib/textMatches'
import { openInSystem, probeTextFile, toIpcError, type SearchHit } from '@/native'
import { useEditorStore } from '@/stores/editor'
import { useToastsStore } from '@/stores/toasts'
import { useSearchStore } from '../stores/search'
import { useSettingsStore } from '@/stores/settings'
import { isPreviewKind, isViewMode, useTabsStore, type DocumentTab } from '@/stores/tabs'
import { whenEngineReady } from '@/workbench/engineCommands'
import { openDocument } from '@/workbench/openFlow'
import { revealInTree } from '@/workbench/workspaceActions'

export interface ReplaceRequest {
  mode: 'one' | 'all'
  keyword: string
  replacement: string
  caseSensitive: boolean
  index: number
}

export function closeSearchPanel(): void {
  useSearchStore().close()
  activeEngine()?.clearHighlight()
}

// Replace is offered for editable text documents shown with their source.
export function canReplaceActive(): boolean {
  const tab = useTabsStore().activeTab
  return !!tab && !isPreviewKind(tab.kind) && tab.kind !== 'qd' && useEditorStore().mode !== 'read'
}

// The text the engine shows for a tab: its content with LF line ends (rich text: its HTML).
export function engineTextOf(tab: DocumentTab): string {
  return tab.kind === 'qd' ? tab.content : toLf(tab.content)
}

// Scrolls to `line`; with a keyword, marks it (an empty keyword clears the marks).
export function gotoSearchLine(line: number, keyword?: string, caseSensitive = false, index?: number): void {
  newScrollGeneration()
  const engine = activeEngine()
  engine?.scrollToLine(line)
  if (keyword !== undefined) {
    if (keyword) engine?.highlight(keyword, caseSensitive, index)
    else engine?.clearHighlight()
    if (useTabsStore().activeTab?.kind === 'qd' && index !== undefined) engine?.richText?.scrollToMatch(index)
  }
  useEditorStore().cursorLine = line
}

export function findInActive(keyword: string, caseSensitive: boolean): void {
  activeEngine()?.highlight(keyword, caseSensitive)
}

export function replaceInActive(request: ReplaceRequest): void {
  if (!canReplaceActive()) return
  const tab = useTabsStore().activeTab!
  const { t } = useI18n()
  const replacing = activeEngine()?.replace
  const text = engineTextOf(tab)
  if (request.mode === 'all') {
    const result = replaceAllMatches(text, request.keyword, request.replacement, request.caseSensitive)
    if (result.count === 0) useToastsStore().showToast(t('search.replaceNone'), 'info')
    else if (!replacing?.replaceDocText(result.text, text)) useToastsStore().showToast(t('search.replaceStale'), 'info')
    else useToastsStore().showToast(t('search.replaceDone', { n: result.count }), 'success')
    return
  }
  const match = findTextMatches(text, request.keyword, request.caseSensitive)[request.index]
  if (!match) useToastsStore().showToast(t('search.replaceNone'), 'info')
  else if (!replacing?.replaceRange(match.from, match.to, request.replacement, text.slice(match.from, match.to)))
    useToastsStore().showToast(t('search.replaceStale'), 'info')
}

// The keyword a workspace hit marks in the opened document: none for a pattern or a blank query.
export function hitKeyword(): string {
  const search = useSearchStore()
  const trimmed = search.query.trim()
  return search.isRegex || !trimmed ? '' : trimmed
}

// Opens a hit: text files in a tab at the hit's line with the keyword marked, other files with
// the system's default program.
export async function openSearchHit(hit: SearchHit): Promise<void> {
  const { t } = useI18n()
  let text: boolean
  try {
    text = await probeTextFile(hit.path)
    if (!text) {
      await openInSystem(hit.path)
      useToastsStore().showToast(t('search.openedWithSystem', { path: hit.relPath }), 'success')
      return
    }
  } catch (error) {
    useToastsStore().showToast(toIpcError(error).message, 'error')
    return
  }
  const setting = useSettingsStore().settings.editorMode
  const tab = await openDocument(hit.path, { mode: isViewMode(setting) ? setting : 'split', routed: true })
  if (!tab) return
  void revealInTree(hit.path)
  const keyword = hitKeyword()
  const caseSensitive = useSearchStore().caseSensitive
  whenEngineReady(tab.id, () => gotoSearchLine(hit.line, keyword, caseSensitive))
  tab.cursorLine = hit.line
}
