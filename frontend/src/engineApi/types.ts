// The contract between the main screen and the editing engines. What every engine does is
// required; what only some do comes as capabilities, each present whole or not at all, so a
// caller asks once whether the active engine can (say) export.
import type { OutlineItem } from '@/lib/outline'
import { isPreviewKind, type DocKind, type ViewMode } from '@/lib/docKinds'

export type BlockFormatKind = 'plain' | 'quote' | 'ul' | 'ol' | 'task'
export type EngineKind = 'md' | 'qd' | 'code'
export type TableOp = Exclude<TableOpId, 'insert'>

// A context request of an engine, a preview frame or the picture pane.
export interface EditorCtxRequest {
  x: number
  y: number
  inTable?: boolean
  wideAlignable?: boolean
  // Absent for the Markdown engine.
  engine?: 'qd' | 'code' | 'frame'
  frame?: 'html' | 'svg' | 'image'
  // The request came from a rendered view.
  read?: boolean
}

export type TableOpId =
  | 'insert'
  | 'row-before'
  | 'row-after'
  | 'row-delete'
  | 'col-before'
  | 'col-after'
  | 'col-delete'
  | 'normalize'
  | 'align-wide'

export interface EditorEngine extends EngineCapabilities {
  // Rich text, which has no source lines, goes only to the heading `headingIndex`.
  scrollToLine(line: number, headingIndex?: number): void
  insert(text: string): void
  focusEditor(): void
  highlight(keyword: string, caseSensitive?: boolean, matchIndex?: number): void
  clearHighlight(): void
  captureScroll(): number
  restoreScroll(px: number): void
  scrollToTop(): void
  smoothBackToTop(): void
  readingProgress(): number
}

export interface EngineCapabilities {
  formatting?: EngineFormatting
  replace?: EngineReplace
  export?: EngineExport
  pageFullscreen?: EnginePageFullscreen
  headings?: EngineHeadings
  richText?: EngineRichText
  selectionCopy?: EngineSelectionCopy
}

// The Markdown source's edits from the toolbar, the menus and the table tools.
export interface EngineFormatting {
  wrapSelection(prefix: string, suffix: string, placeholder: string): void
  setHeading(level: number, example: string): void
  setBlockFormat(kind: string, example?: string): void
  insertTable(rows?: number, cols?: number): void
  // False when the caret is not in a table the operation applies to.
  tableOp(op: TableOp): boolean
}

// Edits of text the caller has read: refused (false) when the engine no longer holds `expected`.
export interface EngineReplace {
  replaceRange(from: number, to: number, insert: string, expected: string): boolean
  replaceDocText(newText: string, expected: string): boolean
}

// The rendered document going out: print, the HTML for export and for formatted copy, the
// width of its column, and its whole text.
export interface EngineExport {
  exportPdf(): Promise<void>
  getExportPreviewHtml(): Promise<string>
  getCopyPreviewHtml(): Promise<string>
  getContentWidth(): number
  copyAllText(): string
}

// The engine's own page fullscreen.
export interface EnginePageFullscreen {
  togglePageFullscreen(): void
  isPageFullscreen(): boolean
}

export interface EngineHeadings {
  // The index of the outline item (`outline`: the active tab's, in order) the view has scrolled to.
  activeHeadingIndex(outline: readonly OutlineItem[]): number
}

// What a view without source lines offers instead: the HTML it shows, and scrolling to a find mark.
export interface EngineRichText {
  getDisplayHtml(): string
  scrollToMatch(matchIndex: number): void
}

// The code editor's copy: the selection, else the whole text.
export interface EngineSelectionCopy {
  copyScopeText(): string
}

// The inputs the main screen sets (each engine takes the ones it uses).
export interface EngineProps {
  modelValue: string
  mode: ViewMode
  theme: 'light' | 'dark'
  previewTheme: string
  readLayout: string
  docPath: string | null
  editorId: string
  showToolbar: boolean
  showLineNumbers: boolean
  focusMode: boolean
  scrollSync: boolean
  language: string
  active: boolean
}

export interface CursorPos {
  line: number
  col: number
}

// The events an engine raises to the main screen.
export interface EngineEvents {
  'update:modelValue': [text: string]
  save: []
  outline: [items: OutlineItem[]]
  cursor: [pos: CursorPos]
  htmlChanged: [html: string]
  toast: [message: string]
  openLink: [url: string]
  openDoc: [target: string]
  editorContext: [req: EditorCtxRequest]
  pageFullscreen: [on: boolean]
  requestMode: [mode: ViewMode]
  // The engine's editor shows the document's text (raised once, by the Markdown engine).
  shown: []
}

// The engine that edits a document kind; none for previews.
export function engineKindOf(kind: DocKind): EngineKind | null {
  if (kind === 'md') return 'md'
  if (kind === 'qd') return 'qd'
  if (isPreviewKind(kind)) return null
  return 'code'
}
