// @vitest-environment jsdom
// The Markdown document's first screen: its text is drawn while the engine's code loads, and
// gives way to the editor only once the editor shows the text.
import { mount, type VueWrapper } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { defineComponent, h, nextTick, type Component } from 'vue'
import { useEditorStore } from '@/stores/editor'
import { useSettingsStore } from '@/stores/settings'
import { useTabsStore, type ViewMode } from '@/stores/tabs'
import { installFakeHost } from '@/testing/fakeHost'
import { firstScreenLines } from '@/lib/firstScreenLines'
import EngineHost from './EngineHost.vue'

// The engine's code arrives when the test says so; the engine shows its text when told to.
let arrive: (m: { __esModule: true; default: Component }) => void = () => {}
let fail: (e: Error) => void = () => {}
const showText: Array<() => void> = []
vi.mock('./engineLoaders', () => ({
  hasEngine: () => true,
  loadEngine: () =>
    new Promise((resolve, reject) => {
      arrive = resolve
      fail = reject
    }),
}))
const FakeMarkdownEngine = defineComponent({
  props: { modelValue: { type: String, default: '' } },
  emits: ['shown'],
  setup(props, { emit, expose }) {
    showText.push(() => emit('shown'))
    // The reading position is at the outline's second heading.
    expose({ headings: { activeHeadingIndex: () => 1 } })
    return () => h('div', { class: 'fake-engine' }, props.modelValue)
  },
})

const TEXT = '# Notes\n\nFirst line\n```sh\n# not a heading\n```\n## Part two\n'
let wrapper: VueWrapper | undefined
beforeEach(() => {
  setActivePinia(createPinia())
  installFakeHost({ '/d/notes.md': { content: TEXT } })
  showText.length = 0
})
afterEach(() => {
  wrapper?.unmount()
  wrapper = undefined
  document.body.innerHTML = ''
})

// The page's error reporter takes what the engine's loader raises.
const reported: unknown[] = []
async function open(mode: ViewMode): Promise<void> {
  useEditorStore().setMode(mode)
  wrapper = mount(EngineHost, { attachTo: document.body, global: { config: { errorHandler: (e) => void reported.push(e) } } })
  await useTabsStore().openByPath('/d/notes.md', mode)
}
const firstScreen = () => document.querySelector<HTMLElement>('[data-tv-first-screen]')
const flush = () => new Promise((r) => setTimeout(r, 0))
// What `read` answers in a callback of the next animation frame (after the callbacks asked for before).
const inNextFrame = <T>(read: () => T) => new Promise<T>((r) => requestAnimationFrame(() => r(read())))

describe('the first screen of a Markdown document', () => {
  it('draws the text before the engine has loaded, stays while the engine mounts, and goes once the editor shows the text', async () => {
    await open('split')
    await vi.waitFor(() => expect(firstScreen()).not.toBeNull())
    const lines = [...firstScreen()!.querySelectorAll('.tv-first-line')]
    expect(lines.map((l) => l.textContent)).toEqual(TEXT.split('\n'))
    expect(lines.filter((l) => l.classList.contains('is-heading')).map((l) => l.textContent)).toEqual(['# Notes', '## Part two'])
    expect(firstScreen()!.querySelector('.tv-first-preview')).not.toBeNull()
    expect(document.querySelector('.fake-engine')).toBeNull()

    arrive({ __esModule: true, default: FakeMarkdownEngine })
    await vi.waitFor(() => expect(document.querySelector('.fake-engine')?.textContent).toBe(TEXT))
    expect(firstScreen()).not.toBeNull()
    showText[0]()
    await flush()
    expect(firstScreen()).toBeNull()
    expect(document.querySelector('.fake-engine')?.textContent).toBe(TEXT)
  })

  it('reads the active heading once the editor shows the text, though the outline came before', async () => {
    await open('split')
    const editor = useEditorStore()
    await vi.waitFor(() => expect(editor.outline).toHaveLength(2))
    // The outline's own reading, after the next paint, finds no engine yet.
    await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)))
    arrive({ __esModule: true, default: FakeMarkdownEngine })
    await vi.waitFor(() => expect(document.querySelector('.fake-engine')).not.toBeNull())
    expect(editor.activeHeading).toBe(-1)
    showText[0]()
    await nextTick()
    // Read before the paint of the frame that shows the text: a callback of that frame asked for
    // after the showing sees it.
    expect(await inNextFrame(() => editor.activeHeading)).toBe(1)
  })

  it('shows the outline and counts of a text whose sync still waits for its pause in the frame that first shows it', async () => {
    await open('split')
    const editor = useEditorStore()
    const tabs = useTabsStore()
    await vi.waitFor(() => expect(editor.outline).toHaveLength(2))
    arrive({ __esModule: true, default: FakeMarkdownEngine })
    await vi.waitFor(() => expect(document.querySelector('.fake-engine')).not.toBeNull())
    // The text changes (reloaded from disk) just before the editor shows it: its sync is due
    // only after the pause, a task away at the least, and the frame comes first.
    const reloaded = '# One\n\n## Two\n\n## Three\n'
    tabs.updateTab(tabs.activeId!, { content: reloaded })
    await nextTick()
    showText[0]()
    await nextTick()
    expect(await inNextFrame(() => [editor.outline.map((item) => item.text), editor.wordCount])).toEqual([['One', 'Two', 'Three'], reloaded.length])
  })

  it.each([
    ['the reading view', 'read' as ViewMode, false],
    ['line numbers', 'edit' as ViewMode, true],
  ])('is not drawn for %s, whose layout is the engine\'s own', async (_name, mode, lineNumbers) => {
    useSettingsStore().settings.showLineNumbers = lineNumbers
    await open(mode)
    await vi.waitFor(() => expect(useTabsStore().activeTab?.content).toBe(TEXT))
    await flush()
    expect(firstScreen()).toBeNull()
  })

  it('goes when the engine\'s code fails to load', async () => {
    await open('edit')
    await vi.waitFor(() => expect(firstScreen()).not.toBeNull())
    fail(new Error('no chunk'))
    await vi.waitFor(() => expect(firstScreen()).toBeNull())
    expect(reported).toEqual([new Error('no chunk')])
  })
})

describe('the first screen\'s lines', () => {
  it('ends fences only with their own marker, reads CRLF lines and stops after a screen\'s worth', () => {
    const lines = firstScreenLines('~~~ py title\n```\n# in code\n~~~~\n# out\r\n  ```js\n```\ntext')
    expect(lines.map((l) => [l.text, l.heading, l.fenceLanguage])).toEqual([
      ['~~~ py title', false, 'py'],
      ['```', false, ''],
      ['# in code', false, ''],
      ['~~~~', false, ''],
      ['# out', true, ''],
      ['  ```js', false, 'js'],
      ['```', false, ''],
      ['text', false, ''],
    ])
    expect(firstScreenLines('#nospace\n#\n####### seven').map((l) => l.heading)).toEqual([false, true, false])
    expect(firstScreenLines('line\n'.repeat(10_000)).length).toBeLessThan(200)
  })
})
