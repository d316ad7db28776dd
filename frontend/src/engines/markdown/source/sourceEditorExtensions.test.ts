// @vitest-environment jsdom
import { markdown } from '@codemirror/lang-markdown'
import { ensureSyntaxTree } from '@codemirror/language'
import { EditorState } from '@codemirror/state'
import { EditorView } from '@codemirror/view'
import { autocompletion, completionStatus, startCompletion } from '@codemirror/autocomplete'
import { afterEach, describe, expect, it, vi } from 'vitest'
import {
  caretClosesInlineFormula,
  headingLine,
  lineNumberAttr,
  noCompletionAfterInlineFormula,
  provideReadingAidExtensions,
  withTovrinExtensions,
} from './sourceEditorExtensions'

let view: EditorView | null = null
afterEach(() => view?.destroy())

function editor(doc: string): HTMLElement[] {
  view = new EditorView({
    state: EditorState.create({ doc, extensions: [markdown(), headingLine, lineNumberAttr] }),
    parent: document.body,
  })
  ensureSyntaxTree(view.state, view.state.doc.length, 1000)
  // A transaction after the full parse lets the plugins see the finished tree.
  view.dispatch({})
  return [...view.contentDOM.querySelectorAll<HTMLElement>('.cm-line')]
}

describe('source-editor extensions', () => {
  it('marks heading lines outside code and numbers every line', () => {
    const lines = editor(['# One', '#NoSpace', '###### Six', '####### Seven', '```', '# in fence', '```', '', '    # indented code', '##'].join('\n'))
    expect(lines.map((l) => l.classList.contains('tv-cm-heading'))).toEqual([true, false, true, false, false, false, false, false, false, true])
    expect(lines.map((l) => l.dataset.ln)).toEqual(['1', '2', '3', '4', '5', '6', '7', '8', '9', '10'])
  })

  it('follows edits', () => {
    editor('text')
    view!.dispatch({ changes: { from: 0, insert: '## Head\n' } })
    const lines = [...view!.contentDOM.querySelectorAll<HTMLElement>('.cm-line')]
    expect(lines.map((l) => [l.dataset.ln, l.classList.contains('tv-cm-heading')])).toEqual([
      ['1', true],
      ['2', false],
    ])
  })

  it('appends the page extensions, the reading aids once provided', () => {
    const find = EditorView.editable.of(true)
    const focus = EditorView.editable.of(false)
    expect(withTovrinExtensions([{ type: 'keymap' }]).map((e) => e.type)).toEqual([
      'keymap',
      'tv-find-highlight',
      'tv-focus-line',
      'tv-heading-line',
      'tv-line-number-attr',
      'tv-no-formula-completion',
      'tv-document-text',
    ])
    provideReadingAidExtensions({ findHighlight: find, focusLine: focus })
    const [, findEntry, focusEntry] = withTovrinExtensions([{ type: 'keymap' }]) as { extension: unknown }[]
    expect(findEntry.extension).toBe(find)
    expect(focusEntry.extension).toBe(focus)
  })

  it.each([
    ['$a^2+b^2$', true],
    ['x $y$', true],
    ['$$', false],
    ['costs $5', false],
    ['$a $', false],
    ['\\$a$', false],
    ['$a^2$ and', false],
  ])('the caret after %j closes an inline formula: %s', (before, expected) => {
    expect(caretClosesInlineFormula(EditorState.create({ doc: before, selection: { anchor: before.length } }))).toBe(expected)
  })

  it('closes a completion popup that opens at the end of a closed inline formula, and only there', async () => {
    const dollars = (ctx: { matchBefore: (r: RegExp) => { from: number } | null }) => {
      const m = ctx.matchBefore(/\$\$?/)
      return m ? { from: m.from, options: [{ label: '$$' }] } : null
    }
    const open = async (doc: string) => {
      view?.destroy()
      view = new EditorView({
        state: EditorState.create({ doc, selection: { anchor: doc.length }, extensions: [autocompletion({ override: [dollars] }), noCompletionAfterInlineFormula] }),
        parent: document.body,
      })
      startCompletion(view)
      await vi.waitFor(() => expect(completionStatus(view!.state)).not.toBe('pending'))
      await new Promise((r) => setTimeout(r, 0))
      return completionStatus(view.state)
    }
    expect(await open('$a^2+b^2$')).toBeNull()
    expect(await open('price $')).toBe('active')
  })
})
