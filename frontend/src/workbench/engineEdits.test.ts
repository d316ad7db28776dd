// @vitest-environment jsdom
import { EditorView } from '@codemirror/view'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { afterEach, describe, expect, it, vi } from 'vitest'
import EngineHost from '@/engines/EngineHost.vue'
import { useEditorStore } from '@/stores/editor'
import { useTabsStore } from '@/stores/tabs'
import { installFakeHost } from '@/testing/fakeHost'
import { applyEdit, saveActive } from './saving'

let wrapper: VueWrapper | undefined
afterEach(() => {
  wrapper?.unmount()
  wrapper = undefined
  document.body.innerHTML = ''
})

describe('code engine in the main screen', () => {
  it('keeps CRLF line ends: one edited line is the only change on disk, and the counts are of the LF text', async () => {
    setActivePinia(createPinia())
    const host = installFakeHost({ '/d/crlf.py': { content: 'a = 1\r\nb = 2\r\nc = 3\r\n' } })
    wrapper = mount(EngineHost, { attachTo: document.body, attrs: { onEdit: applyEdit } })
    const tabs = useTabsStore()
    await tabs.openByPath('/d/crlf.py', 'edit')
    await vi.waitFor(() => expect(document.querySelector('.tv-code-engine .cm-editor')).not.toBeNull())
    const view = EditorView.findFromDOM(document.querySelector<HTMLElement>('.tv-code-engine .cm-editor')!)!
    expect(view.state.doc.toString()).toBe('a = 1\nb = 2\nc = 3\n')
    expect(tabs.activeTab!.isDirty).toBe(false)
    const editor = useEditorStore()
    await vi.waitFor(() => expect(editor.wordCount).toBe('a = 1\nb = 2\nc = 3\n'.length))
    view.dispatch({ changes: { from: 10, to: 11, insert: '20' } })
    expect(tabs.activeTab!.isDirty).toBe(true)
    await vi.waitFor(() => expect(editor.wordCount).toBe('a = 1\nb = 20\nc = 3\n'.length))
    await saveActive()
    expect(host.calls('write_file_atomic').map((a) => a.content)).toEqual(['a = 1\r\nb = 20\r\nc = 3\r\n'])
    expect(tabs.activeTab!.isDirty).toBe(false)
  })
})

describe("an engine's own edits", () => {
  // Counts the patches of a mounted component (its updated hooks run after each one).
  const countUpdates = (vm: { $: unknown }) => {
    const counter = { n: 0 }
    const instance = vm.$ as { u: (() => void)[] | null }
    ;(instance.u ??= []).push(() => counter.n++)
    return counter
  }

  async function openCode(content: string) {
    setActivePinia(createPinia())
    installFakeHost({ '/d/a.py': { content } })
    wrapper = mount(EngineHost, { attachTo: document.body, attrs: { onEdit: applyEdit } })
    const tabs = useTabsStore()
    await tabs.openByPath('/d/a.py', 'edit')
    await vi.waitFor(() => expect(document.querySelector('.tv-code-engine .cm-editor')).not.toBeNull())
    const view = EditorView.findFromDOM(document.querySelector<HTMLElement>('.tv-code-engine .cm-editor')!)!
    return { tabs, view }
  }

  it('reach the tab without drawing the editing area or the engine again', async () => {
    const { tabs, view } = await openCode('a = 1\n')
    await flushPromises()
    const host = countUpdates(wrapper!.vm)
    const engine = countUpdates(wrapper!.findComponent({ name: 'CodeEditorEngine' }).vm)
    for (const digit of ['2', '3', '4']) view.dispatch({ changes: { from: 5, insert: digit } })
    await flushPromises()
    expect(tabs.activeTab!.content).toBe('a = 1432\n')
    expect(tabs.activeTab!.isDirty).toBe(true)
    expect({ host: host.n, engine: engine.n }).toEqual({ host: 0, engine: 0 })
  })

  it('leave the engine taking a text from outside equal to the one it was first given', async () => {
    const { tabs, view } = await openCode('a = 1\n')
    view.dispatch({ changes: { from: 5, insert: '2' } })
    expect(tabs.activeTab!.content).toBe('a = 12\n')
    await tabs.reloadTab(tabs.activeId!)
    await vi.waitFor(() => expect(view.state.doc.toString()).toBe('a = 1\n'))
    view.dispatch({ changes: { from: 5, insert: '7' } })
    await tabs.reloadTab(tabs.activeId!)
    await vi.waitFor(() => expect(view.state.doc.toString()).toBe('a = 1\n'))
  })

  it('are what the engine is given with another path', async () => {
    const { tabs, view } = await openCode('a = 1\n')
    view.dispatch({ changes: { from: 5, insert: '2' } })
    tabs.updateTab(tabs.activeId!, { path: '/e/a.py' })
    await flushPromises()
    expect(wrapper!.findComponent({ name: 'CodeEditorEngine' }).props('modelValue')).toBe('a = 12\n')
  })
})

describe('a Word import opened after conversion', () => {
  it.each([
    ['md', '![](./assets/img-1.png)\n', 'md'],
    ['qd', '<p><img src="./assets/img-1.png"></p>', 'qd'],
  ] as const)('shows the %s draft its pictures from the folder they were stored in', async (_name, text, kind) => {
    setActivePinia(createPinia())
    installFakeHost()
    useEditorStore().setMode('read')
    wrapper = mount(EngineHost, { attachTo: document.body, attrs: { onEdit: applyEdit } })
    const tabs = useTabsStore()
    if (kind === 'md') tabs.newUntitled(text, 'read', 'md', '', { title: 'report.docx → md', draftPath: '/n/docs/report.md' })
    else tabs.newUntitled('', 'read', 'qd', text, { title: 'report.docx → qd', draftPath: '/n/docs/report.qd' })
    await vi.waitFor(() =>
      expect(document.querySelector('.tv-engine-host img')?.getAttribute('src')).toBe('asset://localhost/n/docs/assets/img-1.png'),
    )
  })
})

describe('the counts and the outline of a rich-text tab', () => {
  it('follow its edits once after a pause, and another tab at once', async () => {
    setActivePinia(createPinia())
    installFakeHost()
    const editor = useEditorStore()
    editor.setMode('edit')
    wrapper = mount(EngineHost, { attachTo: document.body, attrs: { onEdit: applyEdit } })
    const tabs = useTabsStore()
    const first = tabs.newUntitled('', 'edit', 'qd', '<h2>One</h2><p>a</p>')
    await vi.waitFor(() => expect(editor.outline.map((h) => h.text)).toEqual(['One']))
    const sync = vi.spyOn(editor, 'syncFromHtml')
    for (const word of ['b', 'bc', 'bcd']) tabs.markEdited(first.id, `<h2>One</h2><p>${word}</p>`)
    await new Promise((resolve) => setTimeout(resolve, 20))
    expect(sync).not.toHaveBeenCalled()
    await vi.waitFor(() => expect(sync).toHaveBeenCalled())
    expect(sync.mock.calls).toEqual([['<h2>One</h2><p>bcd</p>']])
    tabs.newUntitled('', 'edit', 'qd', '<h2>Two</h2>')
    await Promise.resolve()
    expect(editor.outline.map((h) => h.text)).toEqual(['Two'])
  })
})
