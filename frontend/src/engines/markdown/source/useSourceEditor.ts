// The Markdown engine's source editor (the package's CodeMirror): its accessible name, the
// caret reported to the status bar, the edits of the toolbar, menus and table tools, pasted
// tables, the source context menu and the line-number gutter's offset.
import { StateEffect } from '@codemirror/state'
import { EditorView } from '@codemirror/view'
import type { ExposeParam } from 'md-editor-v3'
import { ref, type ShallowRef } from 'vue'
import { makeCaretReport } from '@/engines/caretReport'
import { useI18n } from '@/i18n'
import type { CursorPos, EngineFormatting, TableOp } from '../../../engineApi/types'
import type { EditorCtxRequest } from '@/ui/editorMenu'
import { tableForPaste } from './pasteTable'
import { blockFormatEdit, insertTableEdit, wrapEdit, type SourceEdit } from './sourceEdits'
import { applyTableOp, emptyTableText, findTableAt, isWideAlignable } from './tableTools'

export interface SourceEditorHost {
  editorRef: ShallowRef<ExposeParam | undefined>
  // False while the reading view replaces the source editor.
  shown(): boolean
  active(): boolean
  cursor(pos: CursorPos): void
  context(req: EditorCtxRequest): void
  // The clipboard held no data the page can read: a picture of another program, perhaps.
  pasteSystemPicture(v: EditorView): void
}

export function useSourceEditor(host: SourceEditorHost) {
  const { t } = useI18n()
  const view = (): EditorView | undefined => (host.shown() ? host.editorRef.value?.getEditorView() : undefined)
  // The left offset of the lines (the gutter's width) for the line-number overlay.
  const lineNumberPad = ref('0px')

  // The source editor's accessible name, in the interface's language.
  const label = () => ({ 'aria-label': t('engine.sourceLabel') })
  function nameEditor(v: EditorView): void {
    if (!v.state.facet(EditorView.contentAttributes).includes(label)) {
      v.dispatch({ effects: StateEffect.appendConfig.of(EditorView.contentAttributes.of(label)) })
    }
  }

  function reportCursor(): void {
    const v = view()
    if (!v) return
    const head = v.state.selection.main.head
    const line = v.state.doc.lineAt(head)
    host.cursor({ line: line.number, col: head - line.from + 1 })
  }

  const caret = makeCaretReport(reportCursor)
  // The text changed.
  function scheduleCursor(): void {
    caret.typed()
  }

  function onSelectionChange(): void {
    if (host.active()) caret.moved()
  }

  function applyEdit(edit: SourceEdit): void {
    const v = view()
    if (!v || edit.changes.length === 0) return
    v.dispatch({ changes: edit.changes, selection: edit.selection, scrollIntoView: true })
  }

  function selectionRange(): { text: string; from: number; to: number } | null {
    const v = view()
    if (!v) return null
    const { from, to } = v.state.selection.main
    return { text: v.state.doc.toString(), from, to }
  }

  function insert(insertText: string): void {
    const v = view()
    if (!v) return
    const { to } = v.state.selection.main
    v.dispatch({ changes: { from: to, insert: insertText }, selection: { anchor: to + insertText.length } })
  }

  const formatting: EngineFormatting = {
    wrapSelection(prefix: string, suffix: string, placeholder: string): void {
      const r = selectionRange()
      if (r) applyEdit(wrapEdit(r.text, r.from, r.to, prefix, suffix, placeholder))
    },
    setHeading(level: number, example: string): void {
      const r = selectionRange()
      if (r) applyEdit(blockFormatEdit(r.text, r.from, r.to, 'heading', level, example))
    },
    setBlockFormat(kind: string, example?: string): void {
      const r = selectionRange()
      if (r) applyEdit(blockFormatEdit(r.text, r.from, r.to, kind, 1, example))
    },
    tableOp(op: TableOp): boolean {
      const v = view()
      if (!v) return false
      const result = applyTableOp(v.state.doc.toString(), v.state.selection.main.head, op)
      if (!result) return false
      v.dispatch({
        changes: { from: result.from, to: result.to, insert: result.block },
        selection: { anchor: result.cursor },
        scrollIntoView: true,
      })
      return true
    },
    insertTable(rows = 2, cols = 3): void {
      const v = view()
      if (v) applyEdit(insertTableEdit(v.state.doc.toString(), v.state.selection.main.head, emptyTableText(rows, cols)))
    },
  }

  // Tab-separated or Markdown table text pasted outside code becomes a table.
  function onPaste(event: ClipboardEvent, v: EditorView): boolean {
    const data = event.clipboardData
    if (!data || data.files.length > 0) return false
    const plain = data.getData('text/plain')
    if (!plain && !data.getData('text/html')) {
      // A picture another program copied reaches the page with no data at all in WebKitGTK: the
      // shell reads it from the system clipboard, and it is stored like a pasted file.
      event.preventDefault()
      host.pasteSystemPicture(v)
      return true
    }
    const table = plain ? tableForPaste(v.state.doc.toString(), v.state.selection.main.from, plain) : null
    if (!table) return false
    event.preventDefault()
    const { from, to } = v.state.selection.main
    v.dispatch({ changes: { from, to, insert: table }, selection: { anchor: from + table.length }, scrollIntoView: true })
    return true
  }

  // The source's context menu: the caret moves to the click unless it is inside the selection,
  // and the menu learns whether it is in a table.
  function onContext(event: MouseEvent, v: EditorView): void {
    const pos = v.posAtCoords({ x: event.clientX, y: event.clientY }) ?? v.state.selection.main.head
    const { from, to } = v.state.selection.main
    if (pos < from || pos > to) v.dispatch({ selection: { anchor: pos } })
    const line = v.state.doc.lineAt(pos)
    const lines = v.state.doc.toString().split('\n')
    const table = findTableAt(lines, line.number - 1, pos - line.from)
    host.context({
      x: event.clientX,
      y: event.clientY,
      inTable: !!table,
      wideAlignable: table ? isWideAlignable(table.header, table.rows) : false,
    })
  }

  function measureLineNumberPad(): void {
    const v = view()
    const line = v?.contentDOM.querySelector('.cm-line')
    if (!v || !line) return
    const offset = line.getBoundingClientRect().left - v.scrollDOM.getBoundingClientRect().left
    lineNumberPad.value = offset > 0 ? `${Math.round(offset * 100) / 100}px` : '0px'
  }

  function dispose(): void {
    caret.cancel()
  }

  return {
    view,
    lineNumberPad,
    nameEditor,
    reportCursor,
    scheduleCursor,
    onSelectionChange,
    insert,
    formatting,
    onPaste,
    onContext,
    measureLineNumberPad,
    dispose,
  }
}
