// The find field's keyword in the Markdown engine: marked in the source editor and in the
// rendered view, and marked again when the view renders or pieces arrive.
import type { EditorView } from '@codemirror/view'
import { setFind } from '@/engines/sourceEditorAids'
import { markPreview } from './previewFind'

export function useFindMarks(view: () => EditorView | undefined, renderedRoot: () => HTMLElement | null) {
  let keyword = ''
  let caseSensitive = false

  function markRendered(): void {
    const root = renderedRoot()
    if (root && keyword) markPreview(root, keyword, caseSensitive)
  }

  function highlight(next: string, nextCase = false, matchIndex?: number): void {
    keyword = next
    caseSensitive = nextCase
    setFind(view(), { keyword, caseSensitive, matchIndex })
    const root = renderedRoot()
    if (root) markPreview(root, keyword, caseSensitive)
  }

  // A new source editor gets the keyword in force.
  function editorReady(v: EditorView): void {
    if (keyword) setFind(v, { keyword, caseSensitive })
  }

  return { highlight, markRendered, editorReady }
}
