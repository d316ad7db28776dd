// Extensions of the Markdown source editor: heading lines get a class, every line carries its
// number for the line-number gutter, and two slots hold the reading aids' find marks and focus
// dimming, which their own module supplies.
import { closeCompletion, completionStatus } from '@codemirror/autocomplete'
import { syntaxTree } from '@codemirror/language'
import type { EditorState, Extension, Range } from '@codemirror/state'
import { Decoration, type DecorationSet, type EditorView, ViewPlugin, type ViewUpdate } from '@codemirror/view'
import { linkShortener } from './linkShortener'
import { followDocumentText } from './documentText'

export interface SourceEditorExtension {
  type: string
  extension: Extension
}

const HEADING_LINE = /^#{1,6}(\s|$)/
const CODE_NODES = new Set(['FencedCode', 'CodeBlock', 'InlineCode'])
const headingLineDeco = Decoration.line({ class: 'tv-cm-heading' })

function insideCode(view: EditorView, pos: number): boolean {
  for (let node: { name: string; parent: unknown } | null = syntaxTree(view.state).resolveInner(pos, 1); node; ) {
    if (CODE_NODES.has(node.name)) return true
    node = node.parent as typeof node
  }
  return false
}

// Decorations built for the visible lines, rebuilt when the text, the viewport or the syntax
// tree changes.
function visibleLinePlugin(build: (view: EditorView, from: number, to: number, out: Range<Decoration>[]) => void) {
  const decorate = (view: EditorView): DecorationSet => {
    const out: Range<Decoration>[] = []
    for (const { from, to } of view.visibleRanges) build(view, from, to, out)
    return Decoration.set(out)
  }
  return ViewPlugin.fromClass(
    class {
      decorations: DecorationSet
      constructor(view: EditorView) {
        this.decorations = decorate(view)
      }
      update(u: ViewUpdate) {
        if (u.docChanged || u.viewportChanged || syntaxTree(u.state) !== syntaxTree(u.startState))
          this.decorations = decorate(u.view)
      }
    },
    { decorations: (p) => p.decorations },
  )
}

export const headingLine: Extension = visibleLinePlugin((view, from, to, out) => {
  for (let pos = from; pos <= to; ) {
    const line = view.state.doc.lineAt(pos)
    if (HEADING_LINE.test(line.text) && !insideCode(view, line.from)) out.push(headingLineDeco.range(line.from))
    pos = line.to + 1
  }
})

export const lineNumberAttr: Extension = visibleLinePlugin((view, from, to, out) => {
  for (let pos = from; pos <= to; ) {
    const line = view.state.doc.lineAt(pos)
    out.push(Decoration.line({ attributes: { 'data-ln': String(line.number) } }).range(line.from))
    pos = line.to + 1
  }
})

// The caret right after the "$" that closes an inline formula ("… $a^2+b^2$").
const CLOSED_INLINE_FORMULA = /(^|[^$\\])\$[^\s$](?:[^$]*[^\s$\\])?\$$/

export function caretClosesInlineFormula(state: EditorState): boolean {
  const { head, empty } = state.selection.main
  if (!empty) return false
  const line = state.doc.lineAt(head)
  return CLOSED_INLINE_FORMULA.test(line.text.slice(0, head - line.from))
}

// The package offers its "$$" completion after any "$"; at the end of a closed inline formula
// that popup would take the next Enter, which then types "$$" instead of a new line.
export const noCompletionAfterInlineFormula: Extension = ViewPlugin.fromClass(
  class {
    update(u: ViewUpdate) {
      if (completionStatus(u.state) === null || !caretClosesInlineFormula(u.state)) return
      queueMicrotask(() => {
        if (completionStatus(u.view.state) !== null && caretClosesInlineFormula(u.view.state)) closeCompletion(u.view)
      })
    }
  },
)

const readingAids: { findHighlight: Extension; focusLine: Extension } = { findHighlight: [], focusLine: [] }

// Called by the reading aids' module when it loads; editors created afterwards get its extensions.
export function provideReadingAidExtensions(aids: { findHighlight: Extension; focusLine: Extension }): void {
  readingAids.findHighlight = aids.findHighlight
  readingAids.focusLine = aids.focusLine
}

// The package's own extensions (its link shortener replaced by one that looks at the visible
// lines only) followed by the page's six.
export function withTovrinExtensions<T extends { type: string }>(base: T[]): (T | SourceEditorExtension)[] {
  return [
    ...base.map((e) => (e.type === 'linkShortener' ? { type: 'linkShortener', extension: linkShortener } : e)),
    { type: 'tv-find-highlight', extension: readingAids.findHighlight },
    { type: 'tv-focus-line', extension: readingAids.focusLine },
    { type: 'tv-heading-line', extension: headingLine },
    { type: 'tv-line-number-attr', extension: lineNumberAttr },
    { type: 'tv-no-formula-completion', extension: noCompletionAfterInlineFormula },
    { type: 'tv-document-text', extension: followDocumentText },
  ]
}
