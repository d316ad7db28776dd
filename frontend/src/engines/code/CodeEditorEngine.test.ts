// @vitest-environment jsdom
import { language as languageFacet } from '@codemirror/language'
import { undo } from '@codemirror/commands'
import { EditorView } from '@codemirror/view'
import { mount, type VueWrapper } from '@vue/test-utils'
import { afterEach, describe, expect, it, vi } from 'vitest'
import type { EditorEngine } from '../../engineApi/types'
import CodeEditorEngine from './CodeEditorEngine.vue'

let wrapper: VueWrapper | undefined
afterEach(() => {
  wrapper?.unmount()
  wrapper = undefined
  document.body.innerHTML = ''
})

function mountEngine(props: Partial<{ modelValue: string; path: string; theme: 'light' | 'dark'; lineWrap: boolean; mode: 'edit' | 'read' }> = {}) {
  wrapper = mount(CodeEditorEngine, {
    attachTo: document.body,
    props: { modelValue: 'one\ntwo\nthree', path: '/d/a.txt', theme: 'light', focusMode: false, lineWrap: false, ...props },
  })
  const view = EditorView.findFromDOM(wrapper.element.querySelector('.cm-editor') as HTMLElement)!
  return { w: wrapper, view, engine: wrapper.vm as unknown as EditorEngine }
}

const emitted = (w: VueWrapper, name: string) => (w.emitted(name) ?? []).map((args) => args[0])

describe('code engine text and events', () => {
  it('reports every edit with the whole text, and the caret as line and column once the edits pause or after a move\'s frame', () => {
    vi.useFakeTimers()
    try {
      const { w, view } = mountEngine()
      vi.runOnlyPendingTimers()
      const reports = emitted(w, 'cursor').length
      for (const [at, letter] of [[4, 'T'], [5, 'w'], [6, 'o']] as const) {
        view.dispatch({ changes: { from: at, insert: letter }, selection: { anchor: at + 1 } })
        vi.advanceTimersByTime(30)
      }
      expect(emitted(w, 'update:modelValue')).toEqual(['one\nTtwo\nthree', 'one\nTwtwo\nthree', 'one\nTwotwo\nthree'])
      expect(emitted(w, 'cursor').length).toBe(reports)
      vi.advanceTimersByTime(150)
      expect(emitted(w, 'cursor').slice(reports)).toEqual([{ line: 2, col: 4 }])
      // Moves of the caret alone: one report in the task after the next frame.
      view.dispatch({ selection: { anchor: 1 } })
      view.dispatch({ selection: { anchor: 2 } })
      expect(emitted(w, 'cursor').length).toBe(reports + 1)
      vi.advanceTimersByTime(40)
      expect(emitted(w, 'cursor').slice(reports + 1)).toEqual([{ line: 1, col: 3 }])
    } finally {
      vi.useRealTimers()
    }
  })

  it('keeps the reported text equal to the editor text through multi-range changes and undo', () => {
    const { w, view } = mountEngine({ modelValue: 'alpha\nbeta\ngamma' })
    view.dispatch({ changes: [{ from: 0, to: 1, insert: 'A' }, { from: 6, insert: '>> ' }, { from: 11, to: 16, insert: '' }] })
    expect(emitted(w, 'update:modelValue')).toEqual(['Alpha\n>> beta\n'])
    view.dispatch({ changes: { from: view.state.doc.length, insert: '\nend' } })
    undo(view)
    const reported = emitted(w, 'update:modelValue')
    expect(reported).toHaveLength(3)
    expect(reported.at(-1)).toBe(view.state.doc.toString())
  })

  it('takes a new text from outside as a fresh document: no echo, and undo stays inside it', async () => {
    const { w, view } = mountEngine({ modelValue: 'first document' })
    view.dispatch({ selection: { anchor: 5 } })
    await w.setProps({ modelValue: 'second document' })
    expect(view.state.doc.toString()).toBe('second document')
    expect(emitted(w, 'update:modelValue')).toEqual([])
    expect(emitted(w, 'cursor').at(-1)).toEqual({ line: 1, col: 1 })
    view.dispatch({ changes: { from: 0, insert: '>' } })
    undo(view)
    undo(view)
    expect(view.state.doc.toString()).toBe('second document')
  })

  it('takes no typing in read mode, and takes it again back in edit mode', async () => {
    const { w, view } = mountEngine({ mode: 'read' })
    expect([view.contentDOM.getAttribute('contenteditable'), view.state.readOnly]).toEqual(['false', true])
    expect(view.contentDOM.getAttribute('aria-label')).toBe('源码编辑区')
    await w.setProps({ mode: 'edit' })
    expect([view.contentDOM.getAttribute('contenteditable'), view.state.readOnly]).toEqual(['true', false])
  })

  it('raises save once on Ctrl+S', () => {
    const { w, view } = mountEngine()
    view.contentDOM.dispatchEvent(new KeyboardEvent('keydown', { key: 's', keyCode: 83, ctrlKey: true, bubbles: true, cancelable: true }))
    expect(w.emitted('save')).toHaveLength(1)
  })

  it('asks for the context menu as the code engine, the caret moved under the pointer unless inside the selection', () => {
    const { w, view } = mountEngine()
    const at = vi.spyOn(view, 'posAtCoords')
    const rightClick = () =>
      view.contentDOM.dispatchEvent(new MouseEvent('contextmenu', { clientX: 5, clientY: 6, bubbles: true, cancelable: true }))
    view.dispatch({ selection: { anchor: 0, head: 3 } })
    at.mockReturnValue(2)
    rightClick()
    expect(view.state.selection.main.to - view.state.selection.main.from).toBe(3)
    at.mockReturnValue(9)
    rightClick()
    expect(view.state.selection.main.head).toBe(9)
    expect(view.state.selection.main.empty).toBe(true)
    expect(view.hasFocus).toBe(true)
    expect(emitted(w, 'editorContext')).toEqual([
      { x: 5, y: 6, inTable: false, wideAlignable: false, engine: 'code' },
      { x: 5, y: 6, inTable: false, wideAlignable: false, engine: 'code' },
    ])
  })

  it('reconfigures language, theme and wrapping on their own', async () => {
    const { w, view } = mountEngine({ path: '/d/a.py' })
    // Language chunks load on first use; a busy machine can take seconds for the first one.
    await vi.waitFor(() => expect(view.state.facet(languageFacet)?.name).toBe('python'))
    await w.setProps({ path: '/d/Gemfile' })
    await vi.waitFor(() => expect(view.state.facet(languageFacet)?.name).toBe('ruby'))
    await w.setProps({ path: '/d/notes.txt' })
    await vi.waitFor(() => expect(view.state.facet(languageFacet)).toBeNull())
    expect(view.state.facet(EditorView.darkTheme)).toBe(false)
    await w.setProps({ theme: 'dark', lineWrap: true })
    expect(view.state.facet(EditorView.darkTheme)).toBe(true)
    expect(view.contentDOM.classList.contains('cm-lineWrapping')).toBe(true)
    expect(view.state.doc.toString()).toBe('one\ntwo\nthree')
  })
})

describe('code engine operations', () => {
  it('replaceRange and replaceDocText change nothing when the expected text is stale', () => {
    const { w, view, engine } = mountEngine({ modelValue: 'alpha beta' })
    expect(engine.replace!.replaceRange(6, 10, 'gamma', 'BETA')).toBe(false)
    expect(engine.replace!.replaceRange(6, 99, 'gamma', 'beta')).toBe(false)
    expect(engine.replace!.replaceDocText('x', 'alpha')).toBe(false)
    expect(view.state.doc.toString()).toBe('alpha beta')
    expect(engine.replace!.replaceRange(6, 10, 'gamma', 'beta')).toBe(true)
    expect(view.state.doc.toString()).toBe('alpha gamma')
    expect(view.state.selection.main.head).toBe(11)
    expect(emitted(w, 'update:modelValue')).toEqual(['alpha gamma'])
  })

  it('replaceDocText accepts the tab text as read, with its CRLF line ends', async () => {
    const { view, engine } = mountEngine({ modelValue: 'a\nb' })
    expect(engine.replace!.replaceDocText('a\nb\nc', 'a\r\nb')).toBe(true)
    expect(view.state.doc.toString()).toBe('a\nb\nc')
  })

  it('copies the selection, or the whole text when nothing is selected', () => {
    const { view, engine } = mountEngine()
    expect(engine.selectionCopy!.copyScopeText()).toBe('one\ntwo\nthree')
    view.dispatch({ selection: { anchor: 4, head: 7 } })
    expect(engine.selectionCopy!.copyScopeText()).toBe('two')
  })

  it('inserts in place of the selection', () => {
    const { view, engine } = mountEngine()
    view.dispatch({ selection: { anchor: 0, head: 3 } })
    engine.insert('ONE')
    expect(view.state.doc.toString()).toBe('ONE\ntwo\nthree')
    expect(view.hasFocus).toBe(true)
  })

  it('marks find matches and selects the asked one', () => {
    const { view, engine } = mountEngine({ modelValue: 'Ab ab AB' })
    engine.highlight('ab', false, 2)
    expect(view.contentDOM.querySelectorAll('.tv-cm-find')).toHaveLength(3)
    expect(view.contentDOM.querySelector('.tv-cm-find-cur')?.textContent).toBe('AB')
    expect(view.state.selection.main.from).toBe(6)
    engine.highlight('ab', true)
    expect(view.contentDOM.querySelectorAll('.tv-cm-find')).toHaveLength(1)
    engine.clearHighlight()
    expect(view.contentDOM.querySelectorAll('.tv-cm-find')).toHaveLength(0)
  })

  it('reports no reading progress for a text that fits', () => {
    const { engine } = mountEngine()
    expect(engine.readingProgress()).toBe(0)
    expect(engine.captureScroll()).toBe(0)
  })
})
