// @vitest-environment jsdom
import { EditorState } from '@codemirror/state'
import { EditorView } from '@codemirror/view'
import { afterEach, describe, expect, it } from 'vitest'
import { addressesIn, linkShortener } from './linkShortener'

let view: EditorView | null = null
afterEach(() => view?.destroy())

const LONG = 'https://example.com/a/very/long/path/to/some/page.html'
const marks = () => [...view!.contentDOM.querySelectorAll<HTMLElement>('.cm-short-text')]
const press = (el: Element) => el.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, cancelable: true }))

describe('long addresses in the source', () => {
  it.each([
    ['an address with a scheme', `see ${LONG} now`, [[4, 4 + LONG.length]]],
    ['a protocol-relative address', 'src=//cdn.example.com/x', [[4, 23]]],
    ['an absolute path', 'at /usr/share/doc', [[3, 17]]],
    ['a path inside a word', 'and/or/more/words', []],
    ['an end tag', '</div>', []],
  ])('finds %s', (_name, text, spans) => {
    expect(addressesIn(text)).toEqual(spans)
  })

  it('shows long ones short with the address as tooltip, opens one on a click and closes it on a click elsewhere', () => {
    view = new EditorView({
      state: EditorState.create({ doc: `first ${LONG}\nshort https://a.b/c\nlast line`, extensions: [linkShortener] }),
      parent: document.body,
    })
    expect(marks().map((m) => [m.textContent, m.title])).toEqual([['...', LONG]])
    press(marks()[0])
    expect(marks()).toEqual([])
    expect(view.state.selection.main.head).toBe(6)
    expect(view.contentDOM.querySelector('.cm-line')!.textContent).toBe(`first ${LONG}`)
    // Typing in the opened address keeps it open; a click on another line closes it.
    view.dispatch({ changes: { from: view.state.doc.length, insert: '!' } })
    expect(marks()).toEqual([])
    press(view.contentDOM.querySelectorAll('.cm-line')[2])
    expect(marks().map((m) => m.title)).toEqual([LONG])
  })
})
