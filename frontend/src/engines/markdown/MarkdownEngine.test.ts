// @vitest-environment jsdom
// The engine as the main screen uses it: typing reports the text and the caret, the reading
// view and the split preview render it, the menus' edits change the source.
import { mount, type VueWrapper } from '@vue/test-utils'
import { EditorView } from '@codemirror/view'
import { createPinia, setActivePinia } from 'pinia'
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest'
import { nextTick } from 'vue'
import type { EditorEngine, EngineProps } from '../../engineApi/types'
import { MdEditor } from 'md-editor-v3'
import MarkdownEngine from './MarkdownEngine.vue'
import { segmentedRendererOf } from './render/segmentedRender'
import { PACKAGE_PAUSE_MS, SPLIT_PREVIEW_PAUSE_MS } from './sourcePauses'
import { stubResizeObserver } from '@/testing/layoutObservers'
import { engineProps } from '@/testing/engineProps'

beforeEach(() => setActivePinia(createPinia()))
beforeAll(stubResizeObserver)

const PROPS = engineProps()

let wrapper: VueWrapper | null = null
afterEach(() => {
  wrapper?.unmount()
  wrapper = null
})

const wait = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms))
function until<T>(probe: () => T | null | undefined, what: string): Promise<T> {
  return vi.waitFor(() => {
    const value = probe()
    if (!value) throw new Error(`no ${what}`)
    return value
  })
}

async function mountEngine(props: Partial<EngineProps> = {}) {
  wrapper = mount(MarkdownEngine, { props: { ...PROPS, ...props }, attachTo: document.body })
  const engine = wrapper.vm as unknown as EditorEngine
  const content = await until(() => (wrapper!.element as HTMLElement).querySelector<HTMLElement>('.cm-content'), 'source editor')
  const view = EditorView.findFromDOM(content.closest('.cm-editor') as HTMLElement)!
  return { wrapper, engine, content, view }
}

describe('the Markdown engine', () => {
  it('reports typed text and the caret, names its source editor and leaves the outline to the store', async () => {
    const { wrapper, content, view } = await mountEngine()
    expect(await until(() => content.getAttribute('aria-label'), 'label')).toBe('源码编辑区')
    // Its text is there: the first screen drawn over it can go.
    expect(wrapper.emitted('shown')).toHaveLength(1)
    view.dispatch({ changes: { from: view.state.doc.length, insert: ' More' }, selection: { anchor: view.state.doc.length + 5 } })
    const typed = wrapper.emitted('update:modelValue')!
    expect(typed.at(-1)).toEqual(['# Title\n\nSome text. More'])
    const cursor = await until(() => wrapper.emitted('cursor')?.at(-1), 'caret')
    expect(cursor).toEqual([{ line: 3, col: 16 }])
    await wait(200)
    expect(wrapper.emitted('outline')).toBeUndefined()
  })

  it('renders the text in the split preview and in the reading view', async () => {
    const { wrapper } = await mountEngine({ mode: 'split', modelValue: '# Title\n\nA **bold** word.' })
    const pane = await until(() => wrapper.element.querySelector('.md-editor-preview-wrapper h1'), 'split preview heading')
    expect(pane.textContent).toContain('Title')
    await wrapper.setProps({ mode: 'read' })
    const strong = await until(() => wrapper.element.querySelector('.read-scroll strong'), 'reading view')
    expect(strong.textContent).toBe('bold')
    expect(wrapper.element.querySelector('.cm-editor')).toBeNull()
    const html = wrapper.emitted('htmlChanged')!.at(-1)![0] as string
    expect(html).toContain('<strong>bold</strong>')
  })

  it('hands out a long preview\'s HTML only once it holds every piece, so that exports take the export preview', async () => {
    const long = Array.from({ length: 120 }, (_, i) => `## Section ${i}\n\n${'word '.repeat(40)}${i}`).join('\n\n')
    const { wrapper } = await mountEngine({ mode: 'split', modelValue: long })
    await until(() => wrapper.emitted('htmlChanged'), 'a rendering')
    expect(wrapper.emitted('htmlChanged')!.at(-1)).toEqual([''])
    // Without layout observers the preview shows every piece as the background renders it.
    const last = await until(() => wrapper.element.querySelector('.md-editor-preview-wrapper h2[data-line="477"]'), 'the last piece')
    expect(last.textContent).toBe('Section 119')
    // The reading view's rendering too.
    const before = wrapper.emitted('htmlChanged')!.length
    await wrapper.setProps({ mode: 'read' })
    await until(() => wrapper.element.querySelector('.read-scroll h2'), 'reading view')
    await until(() => wrapper.emitted('htmlChanged')!.length > before, 'a rendering of the reading view')
    expect(wrapper.emitted('htmlChanged')!.slice(before)).toEqual([['']])
  })

  it('marks the find keyword in the source and the split preview, and again after the preview renders anew', async () => {
    const { wrapper, engine, view } = await mountEngine({ mode: 'split', modelValue: 'alpha beta\n\nmore alpha' })
    await until(() => wrapper.element.querySelector('.md-editor-preview-wrapper p'), 'split preview')
    engine.highlight('alpha')
    const marks = () => [...wrapper.element.querySelectorAll('.md-editor-preview-wrapper mark.tv-pv-find')].map((m) => m.textContent)
    expect(marks()).toEqual(['alpha', 'alpha'])
    expect(wrapper.element.querySelectorAll('.cm-content .tv-cm-find')).toHaveLength(2)
    view.dispatch({ changes: { from: view.state.doc.length, insert: ' alpha' } })
    await until(() => marks().length === 3, 'marks after the new rendering')
    engine.clearHighlight()
    expect(marks()).toEqual([])
  })

  it('echoes keys in the source at once; the split preview renders them once after the next frame once the keys pause, and the editor package gets them later', async () => {
    const { wrapper, view } = await mountEngine({ mode: 'split', modelValue: 'Some text.' })
    await until(() => wrapper.element.querySelector('.md-editor-preview-wrapper p'), 'split preview')
    await wait(100)
    const renderer = segmentedRendererOf(PROPS.editorId)!
    const render = vi.spyOn(renderer, 'render')
    const packageText = () => wrapper.findComponent(MdEditor).props('modelValue')
    const previewText = () => wrapper.element.querySelector('.md-editor-preview-wrapper p')?.textContent
    // Timers and frames run only when the test lets them.
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'requestAnimationFrame', 'cancelAnimationFrame'] })
    try {
      // Keys 30 ms apart, frames between them: each is echoed at once, and none is rendered yet.
      for (const key of 'abc') {
        view.dispatch({ changes: { from: view.state.doc.length, insert: key } })
        expect(view.contentDOM.textContent).toBe(`Some text.${'abc'.slice(0, 'abc'.indexOf(key) + 1)}`)
        await vi.advanceTimersByTimeAsync(30)
      }
      expect(wrapper.emitted('update:modelValue')!.at(-1)).toEqual(['Some text.abc'])
      expect(render).not.toHaveBeenCalled()
      // The keys' pause after the last key's frame.
      await vi.advanceTimersByTimeAsync(SPLIT_PREVIEW_PAUSE_MS + 20)
      expect(render.mock.calls.map(([src]) => src)).toEqual(['Some text.abc'])
      expect(previewText()).toBe('Some text.abc')
      // The package has not been given a key yet: it renders nothing of its own for them.
      expect(packageText()).toBe('Some text.')
      await vi.advanceTimersByTimeAsync(PACKAGE_PAUSE_MS)
      expect(packageText()).toBe('Some text.abc')
      expect(previewText()).toBe('Some text.abc')
    } finally {
      vi.useRealTimers()
    }
  })

  it('in the edit view gives the editor package the typed text once the keys pause, and at once for the split view', async () => {
    const { wrapper, view } = await mountEngine({ modelValue: 'Some text.' })
    const packageText = () => wrapper.findComponent(MdEditor).props('modelValue')
    const frames: FrameRequestCallback[] = []
    vi.stubGlobal('requestAnimationFrame', (cb: FrameRequestCallback) => frames.push(cb))
    try {
      for (const key of 'abc') view.dispatch({ changes: { from: view.state.doc.length, insert: key } })
      expect(wrapper.emitted('update:modelValue')!.at(-1)).toEqual(['Some text.abc'])
      // The frame and the task after it pass: the package still has the text from before the keys.
      for (const frame of frames.splice(0)) frame(performance.now())
      await new Promise((resolve) => setTimeout(resolve, 0))
      await nextTick()
      expect(packageText()).toBe('Some text.')
      await vi.waitFor(() => expect(packageText()).toBe('Some text.abc'))

      view.dispatch({ changes: { from: view.state.doc.length, insert: 'd' } })
      await wrapper.setProps({ mode: 'split' })
      expect(packageText()).toBe('Some text.abcd')
    } finally {
      vi.unstubAllGlobals()
    }
  })

  it('applies the menus\' edits to the source and the table tools inside a table', async () => {
    const { wrapper, engine, view } = await mountEngine({ modelValue: 'word' })
    view.dispatch({ selection: { anchor: 0, head: 4 } })
    engine.formatting!.wrapSelection('**', '**', 'bold')
    engine.formatting!.setHeading(2, 'Heading')
    expect(view.state.doc.toString()).toBe('## **word**')
    view.dispatch({ selection: { anchor: view.state.doc.length } })
    engine.formatting!.insertTable(1, 2)
    const withTable = view.state.doc.toString()
    expect(withTable).toMatch(/^## \*\*word\*\*\n\n\|.*\|.*\|\n\|[-: |]+\|\n\|.*\|.*\|/)
    expect(engine.formatting!.tableOp('row-after')).toBe(true)
    expect(view.state.doc.toString().split('\n').length).toBe(withTable.split('\n').length + 1)
    await nextTick()
    expect(wrapper.emitted('update:modelValue')!.at(-1)).toEqual([view.state.doc.toString()])
  })

  it('renders its hidden export copy only when asked, and an export right after opening gets the whole document', async () => {
    // Long enough to be rendered in pieces, the last ones in the background.
    const sections = Array.from({ length: 30 }, (_, i) => `## Section ${i + 1}\n\n${'Some words of the section. '.repeat(30)}\n`)
    const { engine } = await mountEngine({ modelValue: `# First\n\n${sections.join('\n')}\n# Last heading\n` })
    const copy = document.getElementById('export-pdf-preview')!
    await wait(1200)
    expect(copy.textContent).toBe('')
    const html = await engine.export!.getExportPreviewHtml()
    expect(html).toContain('First')
    expect(html).toContain('Section 30')
    expect(html).toContain('Last heading')
    expect(html).not.toContain('tv-pending')
  })
})
