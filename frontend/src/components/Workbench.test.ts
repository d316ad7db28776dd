import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { registerEngine } from '@/engineApi/activeEngine'
import { RELEASES_URL } from '@/lib/appLinks'
import { useEditorStore } from '@/stores/editor'
import { useSettingsStore } from '@/stores/settings'
import { useTabsStore } from '@/stores/tabs'
import { fakeEngine } from '@/testing/fakeEngine'
import { installFakeHost, type FakeHost } from '@/testing/fakeHost'
import { vTip } from '@/ui/tip'
import { setViewMode } from '@/workbench/modeSync'
import AppDialog from './AppDialog.vue'
import EditorCtxMenu from './EditorCtxMenu.vue'
import Workbench from './Workbench.vue'

let host: FakeHost
let wrapper: VueWrapper | undefined
beforeEach(() => {
  setActivePinia(createPinia())
  host = installFakeHost({
    '/d/a.md': { content: '# Title' },
    '/d/a.txt': { content: '<b>bold?</b>\nline 2' },
    '/d/x.pdf': { binary: true },
  })
})
afterEach(() => {
  registerEngine('md', null)
  wrapper?.unmount()
  wrapper = undefined
  document.body.innerHTML = ''
})

const mountWorkbench = () => (wrapper = mount(Workbench, { attachTo: document.body, global: { directives: { tip: vTip } } }))

describe('Workbench', () => {
  it('shows the opening indicator with the first queued name, then the text of the opened file as text in the code editor', async () => {
    host.queued = ['/d/a.txt']
    const releaseRead = host.holdRead('/d/a.txt')
    const w = mountWorkbench()
    await vi.waitFor(() => expect(w.find('.tv-booting').text()).toBe('正在打开「a.txt」…'))
    releaseRead()
    // A text file opens in the code editor.
    // The code editor loads on first use; a busy machine can take seconds.
    await vi.waitFor(() => expect(w.find('.tv-code-engine .cm-content').exists()).toBe(true))
    expect(w.findAll('.tv-code-engine .cm-line').map((l) => l.text())).toEqual(['<b>bold?</b>', 'line 2'])
    expect(w.find('.cm-content b').exists()).toBe(false)
    expect(w.find('.tv-booting').exists()).toBe(false)
  })

  // The host keeps the window unmapped until the page asks: what is in the DOM then is the first
  // frame painted.
  it('asks the host once to show the window, when the screen the start-up ends on is in the DOM', async () => {
    const screen = (): string => {
      if (document.querySelector('.tv-booting')) return 'booting'
      const text = document.querySelector('[data-tv-first-screen], .cm-content')?.textContent?.trim()
      if (text) return `text ${text}`
      return document.querySelector('[data-tv-welcome-classic]') ? 'welcome' : 'empty'
    }
    for (const [queued, expected] of [
      [['/d/a.md'], 'text # Title'],
      [[], 'welcome'],
    ] as const) {
      wrapper?.unmount()
      setActivePinia(createPinia())
      host.sent.length = 0
      host.queued = [...queued]
      const atShow: string[] = []
      const bridge = window.__tvBridge!
      window.__tvBridge = {
        ...bridge,
        post: (text: string, strings?: string[]) => {
          if (JSON.parse(text).cmd === 'window_show') atShow.push(screen())
          return bridge.post(text, strings)
        },
      }
      mountWorkbench()
      await vi.waitFor(() => expect(atShow).toEqual([expected]))
      await flushPromises()
      expect(host.calls('window_show')).toHaveLength(1)
      window.__tvBridge = bridge
    }
  })

  it('a preview tab shows the pane of its kind; the editor mode follows the tab that becomes active', async () => {
    // The pane's module loads on first use; a busy machine takes seconds for it.
    await import('@/previews/PdfPreview.vue')
    const w = mountWorkbench()
    await flushPromises()
    const tabs = useTabsStore()
    const editor = useEditorStore()
    const md = await tabs.openByPath('/d/a.md', 'read')
    await flushPromises()
    expect(editor.mode).toBe('read')
    tabs.openPreviewByPath('/d/x.pdf', 'pdf')
    await flushPromises()
    const pane = w.find('.tv-preview-host')
    expect([pane.attributes('data-tv-path'), pane.attributes('data-tv-kind')]).toEqual(['/d/x.pdf', 'pdf'])
    await vi.waitFor(() => expect(w.find('[data-tv-preview="pdf"]').exists()).toBe(true))
    editor.setMode('edit')
    await flushPromises()
    expect(tabs.activeTab?.mode).toBe('edit')
    tabs.activate(md.id)
    await flushPromises()
    expect(editor.mode).toBe('read')
  })

  it('shows a picture in its preview pane, whose context menu is the editor menu', async () => {
    const w = mountWorkbench()
    await flushPromises()
    useTabsStore().openPreviewByPath('/d/p.png', 'image')
    await flushPromises()
    const stage = w.find('.tv-preview-host .tv-image-stage')
    expect(w.find('.tv-preview-host').attributes('data-tv-kind')).toBe('image')
    await stage.trigger('contextmenu', { clientX: 40, clientY: 50 })
    await vi.waitFor(() => expect(document.querySelector('.tv-editor-menu')).not.toBeNull())
  })

  it('opens the search panel from Ctrl+P, the toolbar button and Ctrl+F, and closes it with Escape, clearing the marks', async () => {
    const calls: string[] = []
    registerEngine('md', fakeEngine({ highlight: (k) => void calls.push(`highlight ${k}`), clearHighlight: () => void calls.push('clear') }))
    const w = mountWorkbench()
    await flushPromises()
    const press = (key: string) => window.dispatchEvent(new KeyboardEvent('keydown', { key, code: `Key${key.toUpperCase()}`, ctrlKey: true }))
    const panelMode = () => w.find('[data-tv-search-panel]').attributes('data-tv-search-mode')
    press('f')
    await flushPromises()
    expect(w.find('[data-tv-search-panel]').exists()).toBe(false)
    press('p')
    await flushPromises()
    expect(panelMode()).toBe('global')
    await useTabsStore().openByPath('/d/a.md', 'edit')
    press('f')
    await flushPromises()
    expect(panelMode()).toBe('file')
    // Pressed again with the focus elsewhere, Ctrl+F brings it back to the input.
    ;(document.activeElement as HTMLElement).blur()
    press('f')
    await flushPromises()
    expect(document.activeElement).toBe(w.find('[data-tv-search="input"]').element)
    expect(w.find('[data-tv-search="replacement"]').exists()).toBe(false)
    await w.find('[data-tv-search="input"]').setValue('Title')
    expect(w.find('[data-tv-search="replacement"]').exists()).toBe(true)
    await w.find('[data-tv-search="input"]').trigger('keydown', { key: 'Escape' })
    expect(w.find('[data-tv-search-panel]').exists()).toBe(false)
    expect(calls).toEqual(['highlight Title', 'clear'])
    await w.find('[data-tv-action="search"]').trigger('click')
    expect(panelMode()).toBe('global')
  })
})

describe('main screen', () => {
  it('the status bar counts the text of the tab that is shown, and nothing without a document', async () => {
    host.files.set('/d/big.txt', { content: 'x'.repeat(1234) + '\r\nend' })
    const w = mountWorkbench()
    await flushPromises()
    const counts = () => [w.find('[data-tv-status="words"]').text(), w.find('[data-tv-status="lines"]').text()]
    const tabs = useTabsStore()
    useEditorStore().setCursor(7, 3)
    await tabs.openByPath('/d/a.txt', 'edit')
    await vi.waitFor(() => expect(counts()).toEqual(['字数 19', '行 2']))
    // The code editor reports the new document's caret; another document's position is not kept.
    await vi.waitFor(() => expect(w.find('[data-tv-status="cursor"]').text()).toBe('光标 L1:C1'))
    // Line endings are counted as the editors see them (one character each).
    const big = await tabs.openByPath('/d/big.txt', 'edit')
    await vi.waitFor(() => expect(counts()).toEqual(['字数 1,238', '行 2']))
    tabs.markDirty(big.id, 'one\ntwo\nthree')
    await vi.waitFor(() => expect(counts()).toEqual(['字数 13', '行 3']))
    await tabs.closeTab(big.id)
    await vi.waitFor(() => expect(counts()).toEqual(['字数 19', '行 2']))
    await tabs.closeTab(tabs.activeId!)
    await vi.waitFor(() => expect(counts()).toEqual(['字数 0', '行 0']))
  })

  it('places the docked outline or the floating rail by the outline style and mode; an entry jumps to its line', async () => {
    host.files.set('/d/o.md', { content: '# One\n\ntext\n\n## Two\n' })
    const w = mountWorkbench()
    await flushPromises()
    const settings = useSettingsStore()
    const editor = useEditorStore()
    settings.update({ outlineStyle: 'classic' })
    await useTabsStore().openByPath('/d/o.md', 'read')
    await vi.waitFor(() => expect(w.findAll('.outline .ol-item').map((b) => b.text())).toEqual(['One', 'Two']))
    expect(document.querySelector('.tv-rail')).toBeNull()
    await w.findAll('.outline .ol-item')[1].trigger('click')
    expect(editor.cursorLine).toBe(5)

    settings.update({ outlineStyle: 'fresh' })
    await flushPromises()
    expect(w.find('.outline').exists()).toBe(false)
    expect([...document.querySelectorAll<HTMLElement>('.tv-rail .rail-row')].map((r) => [r.getAttribute('aria-label'), r.dataset.tip])).toEqual([
      ['One', '第 1 行'],
      ['Two', '第 5 行'],
    ])
    expect(w.find('.tv-editing-area').attributes('style')).toContain('--tv-rail-pad: 44px')

    setViewMode('edit')
    await flushPromises()
    expect([w.find('.outline').exists(), !!document.querySelector('.tv-rail')]).toEqual([false, false])
    expect(w.find('.tv-editing-area').attributes('style')).toContain('--tv-rail-pad: 20px')
  })

  it('opens a file through the file menu and the picker, saves it from the toolbar, and asks before closing the window', async () => {
    host.files.set('/d/b.txt', { content: 'B' })
    const w = mountWorkbench()
    await flushPromises()
    expect(w.find('[data-tv-action="save"]').attributes('disabled')).toBeDefined()
    await useTabsStore().openByPath('/d/a.md', 'edit')
    // The picker starts in the active document's folder.
    await w.find('[data-tv-action="file-menu"]').trigger('click')
    ;(document.querySelector('[data-tv-menu="open-file"]') as HTMLElement).click()
    await vi.waitFor(() => expect(w.find('.fp-row').exists()).toBe(true))
    expect(w.find('.fp-title').text()).toBe('打开文件')
    await w.find('[data-tv-entry="b.txt"]').trigger('dblclick')
    await vi.waitFor(() => expect(w.find('.tv-code-engine .cm-content').text()).toBe('B'))
    expect(host.calls('browse_dirs')[0]).toEqual({ path: '/d', includeFiles: true, allowMissing: false })

    const tabs = useTabsStore()
    tabs.markDirty(tabs.activeId!, 'B2')
    await w.find('[data-tv-action="save"]').trigger('click')
    await flushPromises()
    expect(host.files.get('/d/b.txt')!.content).toBe('B2')

    tabs.markDirty(tabs.activeId!, 'B3')
    window.__tvShell!.emit('tv:window-close-requested', null)
    await flushPromises()
    expect(document.querySelector('.tv-dialog-title')?.textContent).toBe('关闭窗口')
    expect(host.sent.some((r) => r.cmd === 'window_destroy')).toBe(false)
  })
})

describe('view modes', () => {
  it('a rich-text document opened while new documents open split shows the mode its engine is in', async () => {
    host.files.set('/d/b.qd', { content: '<p>rich</p>' })
    const w = mountWorkbench()
    await flushPromises()
    useSettingsStore().update({ editorMode: 'split' })
    const tabs = useTabsStore()
    await tabs.openByPath('/d/b.qd', 'split')
    await flushPromises()
    expect(useEditorStore().mode).toBe('edit')
    expect(tabs.activeTab?.mode).toBe('edit')
    expect(w.get('[data-tv-status="mode"]').text()).toBe('仅编辑')
    expect(w.findAll('.tv-tb-mode[aria-pressed="true"]').map((b) => b.attributes('data-tv-mode'))).toEqual(['edit'])
    // What new documents open in stays as chosen.
    expect(useSettingsStore().settings.editorMode).toBe('split')
  })
})

describe('title bar', () => {
  it("the project-page button opens the configured release page through open_url", async () => {
    const w = mountWorkbench()
    await flushPromises()
    const button = w.get('[data-tv-action="github"]')
    expect(button.attributes('disabled')).toBeUndefined()
    await button.trigger('click')
    await flushPromises()
    expect(host.calls('open_url')).toEqual([{ url: RELEASES_URL }])
  })
})

describe('EditorCtxMenu', () => {
  // A key press as the page gets it: on the focused element, through window and document.
  const escape = () =>
    (document.activeElement ?? document.body).dispatchEvent(
      new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true }),
    )
  const props = {
    canReload: true,
    pageFull: false,
    focusMode: false,
    showLineNumbers: false,
    lineWrap: false,
    plainText: false,
    svg: false,
    readLayout: 'medium',
    previewTheme: 'default',
    barMode: 'auto',
    mode: 'split' as const,
  }

  it('opens at the request, runs an entry of a sub-menu, and dismisses on Escape or a click outside', async () => {
    const menu = (wrapper = mount(EditorCtxMenu, { props: { state: null }, attachTo: document.body }))
    expect(menu.find('.tv-menu').exists()).toBe(false)
    await menu.setProps({ state: { ...props, ctx: { x: 40, y: 30 } } })
    await flushPromises()
    const root = menu.find('.tv-editor-menu')
    expect([root.attributes('style')]).toEqual(['left: 40px; top: 30px;'])
    const group = menu.findAll('.tv-menu-group').find((g) => g.text().startsWith('复制'))!
    await group.trigger('pointerenter')
    await flushPromises()
    const wechat = group.findAll('.tv-menu-sub button').find((b) => b.text() === '复制为公众号')!
    await wechat.trigger('click')
    expect(menu.emitted('action')).toEqual([[{ type: 'copyAs', value: 'wechat' }]])
    await group.trigger('pointerleave')
    expect(group.find('.tv-menu-sub').exists()).toBe(false)

    root.element.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }))
    expect(menu.emitted('dismiss')).toBeUndefined()
    document.body.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }))
    escape()
    expect(menu.emitted('dismiss')).toHaveLength(2)
    await menu.setProps({ state: null })
    expect(menu.find('.tv-menu').exists()).toBe(false)
    escape()
    expect(menu.emitted('dismiss')).toHaveLength(2)
  })

  it('Escape in a dialog opened over the menu closes only the dialog', async () => {
    const menu = (wrapper = mount(EditorCtxMenu, { props: { state: { ...props, ctx: { x: 4, y: 4 } } }, attachTo: document.body }))
    await flushPromises()
    const dialog = mount(AppDialog, {
      props: { visible: false, title: 'Reload' },
      attachTo: document.body,
      global: { directives: { tip: vTip } },
    })
    await dialog.setProps({ visible: true })
    await flushPromises()
    escape()
    expect(dialog.emitted('cancel')).toHaveLength(1)
    expect(menu.emitted('dismiss')).toBeUndefined()
    dialog.unmount()
    escape()
    expect(menu.emitted('dismiss')).toHaveLength(1)
  })
})
