// @vitest-environment jsdom
import { EditorView } from '@codemirror/view'
import { mount, type VueWrapper } from '@vue/test-utils'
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
