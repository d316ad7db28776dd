// The main screen's editing commands on the active engine: formats, table operations, the
// clipboard, beautifying, the toggles of the editing settings, outline jumps and prefetch.
import { nextTick } from 'vue'
import { activeEngine, engineFor } from '@/engineApi/activeEngine'
import { loadEngine } from '@/engines/engineLoaders'
import { newScrollGeneration } from '@/engines/scrollRestore'
import { engineKindOf, type BlockFormatKind, type EditorEngine, type TableOp } from '@/engineApi/types'
import { useI18n } from '@/i18n'
import { fileCategory } from '@/lib/fileCategory'
import { formatMarkup } from '@/lib/markupFormat'
import type { OutlineItem } from '@/lib/outline'
import { modKeyCombo } from '@/lib/platform'
import { useEditorStore } from '@/stores/editor'
import { useToastsStore } from '@/stores/toasts'
import { useSettingsStore } from '@/stores/settings'
import { isPreviewKind, kindFromPath, useTabsStore } from '@/stores/tabs'
import type { FormatId, TableOpId } from '@/ui/editorMenu'

type WrapRow = { prefix: string; suffix: string; placeholder: string }

const WRAPS: Partial<Record<FormatId | 'image', WrapRow>> = {
  bold: { prefix: '**', suffix: '**', placeholder: 'workbench.placeholder.bold' },
  italic: { prefix: '*', suffix: '*', placeholder: 'workbench.placeholder.italic' },
  codeRow: { prefix: '`', suffix: '`', placeholder: 'workbench.placeholder.code' },
  codeBlock: { prefix: '\n```\n', suffix: '\n```\n', placeholder: 'workbench.placeholder.code' },
  link: { prefix: '[', suffix: '](https://)', placeholder: 'workbench.placeholder.link' },
  image: { prefix: '![', suffix: '](https://)', placeholder: 'workbench.placeholder.image' },
}

const BLOCK_EXAMPLES: Record<BlockFormatKind, string | null> = {
  quote: 'workbench.example.quote',
  ul: 'workbench.example.item',
  ol: 'workbench.example.item',
  task: 'workbench.example.task',
  plain: null,
}

function editableTab() {
  const tab = useTabsStore().activeTab
  return tab && !isPreviewKind(tab.kind) ? tab : null
}

export function formatCommand(id: FormatId | 'image', focusAfter = false): void {
  const editor = useEditorStore()
  const { t } = useI18n()
  if (!editableTab()) return
  if (editor.mode === 'read') {
    useToastsStore().showToast(t('workbench.toast.readonlyMode'), 'info')
    return
  }
  const engine = activeEngine()
  if (!engine) return
  const wrap = WRAPS[id]
  const heading = /^h([1-6])$/.exec(id)
  const formatting = engine.formatting
  if (wrap) formatting?.wrapSelection(wrap.prefix, wrap.suffix, t(wrap.placeholder))
  else if (heading) formatting?.setHeading(Number(heading[1]), t('workbench.example.heading'))
  else {
    const example = BLOCK_EXAMPLES[id as BlockFormatKind]
    formatting?.setBlockFormat(id, example ? t(example) : undefined)
  }
  if (focusAfter) engine.focusEditor()
}

export function tableCommand(op: TableOpId): void {
  const engine = activeEngine()
  if (!engine) return
  if (op === 'insert') {
    engine.formatting?.insertTable()
    engine.focusEditor()
    return
  }
  if (engine.formatting?.tableOp(op as TableOp)) engine.focusEditor()
  else useToastsStore().showToast(useI18n().t('workbench.toast.tableAlignUnavailable'), 'info')
}

function clipboardBlocked(key: string): void {
  useToastsStore().showToast(useI18n().t('workbench.toast.clipboardBlocked', { k: modKeyCombo + key }), 'error')
}

async function writeClipboard(text: string, done: string): Promise<void> {
  try {
    await navigator.clipboard.writeText(text)
    useToastsStore().showToast(useI18n().t(done), 'success')
  } catch {
    clipboardBlocked('C')
  }
}

export async function copyScope(): Promise<void> {
  const text = activeEngine()?.selectionCopy?.copyScopeText() ?? ''
  const tab = editableTab()
  if (!text) {
    useToastsStore().showToast(useI18n().t('workbench.toast.codeEmpty'), 'info')
    return
  }
  const plain = tab?.kind === 'code' && fileCategory(tab.title) === 'text'
  await writeClipboard(text, plain ? 'workbench.toast.textCopied' : 'workbench.toast.codeCopied')
}

export async function copyAll(): Promise<void> {
  const text = activeEngine()?.export?.copyAllText() ?? ''
  if (!text) {
    useToastsStore().showToast(useI18n().t('workbench.toast.codeEmpty'), 'info')
    return
  }
  await writeClipboard(text, 'workbench.toast.docCopied')
}

export async function pasteText(): Promise<void> {
  let text: string
  try {
    text = await navigator.clipboard.readText()
  } catch {
    clipboardBlocked('V')
    return
  }
  if (!text) {
    useToastsStore().showToast(useI18n().t('workbench.toast.clipboardEmpty'), 'info')
    return
  }
  activeEngine()?.insert(text)
}

// The new text goes in as an edit of the engine (undoable) when it can take one.
function replaceAsEdit(next: string, old: string): void {
  const tabs = useTabsStore()
  const tab = tabs.activeTab
  if (!tab) return
  if (!activeEngine()?.replace?.replaceDocText(next, old)) tabs.markDirty(tab.id, next)
}

export async function beautifyActive(): Promise<void> {
  const editor = useEditorStore()
  const { t } = useI18n()
  const tab = useTabsStore().activeTab
  if (!tab) {
    useToastsStore().showToast(t('workbench.toast.noDoc'), 'error')
    return
  }
  if (isPreviewKind(tab.kind)) {
    useToastsStore().showToast(t('workbench.toast.previewReadonlyBeautify'), 'info')
    return
  }
  if (tab.kind === 'svg') {
    const old = tab.content
    const next = formatMarkup(old)
    if (next === null || next === old) useToastsStore().showToast(t('workbench.toast.alreadyFormatted'), 'info')
    else {
      replaceAsEdit(next, old)
      useToastsStore().showToast(t('workbench.toast.markupFormatted'), 'success')
    }
    return
  }
  if (tab.kind !== 'md') {
    useToastsStore().showToast(t('workbench.toast.codeNoBeautify'), 'info')
    return
  }
  // The tidier brings markdown-it: loaded when first used, not with the main screen. The text
  // is read once it is here, so an edit made meanwhile is tidied too, never overwritten.
  const { beautifyMarkdown } = await import('@/lib/markdownBeautify')
  if (useTabsStore().activeTab?.id !== tab.id) return
  const old = tab.content
  const next = beautifyMarkdown(old)
  if (next === old) {
    useToastsStore().showToast(t('workbench.toast.alreadyFormatted'), 'info')
    return
  }
  replaceAsEdit(next, old)
  editor.syncFromContent(next)
  useToastsStore().showToast(t('workbench.toast.beautified'), 'success')
}

export function toggleFocusMode(): void {
  const settings = useSettingsStore()
  settings.update({ focusMode: !settings.settings.focusMode })
}

export function toggleLineNumbers(): void {
  const settings = useSettingsStore()
  settings.update({ showLineNumbers: !settings.settings.showLineNumbers })
}

export function toggleCodeLineWrap(): void {
  const settings = useSettingsStore()
  settings.update({ codeLineWrap: !settings.settings.codeLineWrap })
}

// Starts loading the engine that a document at `path` will use.
export function prefetchEngine(path: string): void {
  const kind = engineKindOf(kindFromPath(path))
  if (kind) void loadEngine(kind)?.catch(() => {})
}

export function outlineJump(item: OutlineItem): void {
  newScrollGeneration()
  activeEngine()?.scrollToLine(item.line, item.index)
  useEditorStore().cursorLine = item.line
}

// Scrolls `tabId`'s engine to `line` once that tab is active and its engine is mounted.
export function scrollToLineWhenReady(tabId: string, line: number): void {
  whenEngineReady(tabId, (engine) => engine.scrollToLine(line))
}

// Runs `action` once `tabId` is active and its engine is mounted (given up after about two
// seconds).
export function whenEngineReady(tabId: string, action: (engine: EditorEngine) => void): void {
  let tries = 0
  const attempt = () => {
    const tab = useTabsStore().activeTab
    const kind = tab?.id === tabId ? engineKindOf(tab.kind) : null
    const engine = kind ? engineFor(kind) : null
    if (engine) {
      action(engine)
      return
    }
    if (++tries < 120) setTimeout(attempt, 16)
  }
  void nextTick(attempt)
}
