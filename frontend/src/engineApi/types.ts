// The contract between the main screen and the editing engines. Every operation is optional:
// a caller that finds one missing on the active engine does nothing or uses its default.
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

export interface EditorEngine {
  scrollToLine?(line: number, headingIndex?: number): void
  scrollToMatch?(matchIndex: number): void
  insert?(text: string): void
  wrapSelection?(prefix: string, suffix: string, placeholder: string): void
  setHeading?(level: number, example: string): void
  setBlockFormat?(kind: string, example?: string): void
  tableOp?(op: TableOp): boolean
  insertTable?(rows?: number, cols?: number): void
  focusEditor?(): void
  togglePageFullscreen?(): void
  isPageFullscreen?(): boolean
  highlight?(keyword: string, caseSensitive?: boolean, matchIndex?: number): void
  clearHighlight?(): void
  replaceRange?(from: number, to: number, insert: string, expected: string): boolean
  replaceDocText?(newText: string, expected: string): boolean
  exportPdf?(): Promise<void>
  getExportPreviewHtml?(): Promise<string>
  getCopyPreviewHtml?(): Promise<string>
  getDisplayHtml?(): string
  getContentWidth?(): number
  copyAllText?(): string
  copyScopeText?(): string
  captureScroll?(): number
  restoreScroll?(px: number): void
  scrollToTop?(): void
  smoothBackToTop?(): void
  readingProgress?(): number
  // The index of the outline item (`outline`: the active tab's, in order) the view has scrolled to.
  activeHeadingIndex?(outline: readonly OutlineItem[]): number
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
}

// The engine that edits a document kind; none for previews.
export function engineKindOf(kind: DocKind): EngineKind | null {
  if (kind === 'md') return 'md'
  if (kind === 'qd') return 'qd'
  if (isPreviewKind(kind)) return null
  return 'code'
}
