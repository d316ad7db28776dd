// @vitest-environment jsdom
import { markdown } from '@codemirror/lang-markdown'
import { ensureSyntaxTree } from '@codemirror/language'
import { EditorState } from '@codemirror/state'
import { EditorView } from '@codemirror/view'
import { afterEach, describe, expect, it } from 'vitest'
import { headingLine, lineNumberAttr, provideReadingAidExtensions, withTovrinExtensions } from './sourceEditorExtensions'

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

  it('appends the four extensions, the reading aids once provided', () => {
    const find = EditorView.editable.of(true)
    const focus = EditorView.editable.of(false)
    expect(withTovrinExtensions([{ type: 'keymap' }]).map((e) => e.type)).toEqual([
      'keymap',
      'tv-find-highlight',
      'tv-focus-line',
      'tv-heading-line',
      'tv-line-number-attr',
    ])
    provideReadingAidExtensions({ findHighlight: find, focusLine: focus })
    const [, findEntry, focusEntry] = withTovrinExtensions([{ type: 'keymap' }]) as { extension: unknown }[]
    expect(findEntry.extension).toBe(find)
    expect(focusEntry.extension).toBe(focus)
  })
})
