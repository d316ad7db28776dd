import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { registerEngine } from '@/engineApi/activeEngine'
import { useEditorStore } from '@/stores/editor'
import { useSettingsStore } from '@/stores/settings'
import { useTabsStore, type DocKind } from '@/stores/tabs'
import { useToastsStore } from '@/stores/toasts'
import { fakeEngine } from '@/testing/fakeEngine'
import { installKeyListener } from './keyListener'
import { setViewMode } from './modeSync'
import { shortcutHandlers, type ShortcutTargets } from './shortcuts'
import { useSidebarStore } from '@/stores/sidebar'

let remove: () => void = () => {}
beforeEach(() => {
  setActivePinia(createPinia())
  document.body.innerHTML = `
    <div class="cm-editor"><div class="cm-content" contenteditable="true" tabindex="0"></div></div>
    <div class="preview" tabindex="0"></div>
    <input class="field" />`
})
// Shortcuts change settings, whose write waits for its delay: it is sent before the test ends, so
// that it cannot fail into the next test's toasts.
afterEach(async () => {
  remove()
  document.body.innerHTML = ''
  await useSettingsStore().flushSettings()
})

function key(target: string, init: KeyboardEventInit): KeyboardEvent {
  const el = document.querySelector<HTMLElement>(target)!
  el.focus()
  const event = new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init })
  el.dispatchEvent(event)
  return event
}

describe('the key listener', () => {
  it('runs handled shortcuts before the focused element sees them, and prevents their default', () => {
    const format = vi.fn()
    const save = vi.fn()
    remove = installKeyListener({ handlers: { format, save } })
    const seen: string[] = []
    document.querySelector('.cm-content')!.addEventListener('keydown', (e) => seen.push((e as KeyboardEvent).key))

    useTabsStore().newUntitled('', 'edit')
    // Bold with source focus is the editor's; link is the main screen's.
    expect(key('.cm-content', { key: 'b', code: 'KeyB', ctrlKey: true }).defaultPrevented).toBe(false)
    expect(key('.cm-content', { key: 'k', code: 'KeyK', ctrlKey: true }).defaultPrevented).toBe(true)
    expect(key('.preview', { key: 'b', code: 'KeyB', ctrlKey: true }).defaultPrevented).toBe(true)
    expect(format.mock.calls.map(([a]) => a.id)).toEqual(['link', 'bold'])
    // Ctrl+S in edit mode with source focus is left to the engine's own save.
    useEditorStore().setMode('edit')
    expect(key('.cm-content', { key: 's', code: 'KeyS', ctrlKey: true }).defaultPrevented).toBe(false)
    useEditorStore().setMode('split')
    expect(key('.cm-content', { key: 's', code: 'KeyS', ctrlKey: true }).defaultPrevented).toBe(true)
    expect(save).toHaveBeenCalledOnce()
    expect(seen).toEqual(['b', 'k', 's', 's'])
  })

  it('a shortcut without a handler passes on unchanged', () => {
    remove = installKeyListener({ handlers: {} })
    expect(key('.preview', { key: 'p', code: 'KeyP', ctrlKey: true }).defaultPrevented).toBe(false)
  })

  it('knows the kind of the active tab, a dialog mask and a text field', () => {
    const handlers = { format: vi.fn(), newWorkspace: vi.fn(), treeFilter: vi.fn() }
    remove = installKeyListener({ handlers })
    useTabsStore().newUntitled('', 'edit', 'qd')
    key('.preview', { key: 'b', code: 'KeyB', ctrlKey: true })
    expect(handlers.format).not.toHaveBeenCalled()
    key('.field', { key: 'F', code: 'KeyF', shiftKey: true })
    expect(handlers.treeFilter).not.toHaveBeenCalled()
    key('.preview', { key: 'F', code: 'KeyF', shiftKey: true })
    expect(handlers.treeFilter).toHaveBeenCalledOnce()
    document.body.insertAdjacentHTML('beforeend', '<div class="tv-dialog-mask"></div>')
    key('.preview', { key: 'N', code: 'KeyN', ctrlKey: true, shiftKey: true })
    expect(handlers.newWorkspace).not.toHaveBeenCalled()
  })
})

describe('the sibling keys', () => {
  it('leave the arrows to the tree, the tab strip, menus, dialogs and text fields', () => {
    document.body.insertAdjacentHTML(
      'beforeend',
      `<div role="tree" tabindex="0"><div role="treeitem" class="tree-row" tabindex="-1"></div></div>
       <div role="tablist"><button role="tab" class="tab"></button></div>
       <div role="dialog"><button class="dialog-button"></button></div>`,
    )
    const sibling = vi.fn()
    remove = installKeyListener({ handlers: { sibling }, siblingPossible: () => true })
    for (const target of ['[role="tree"]', '.tree-row', '.tab', '.dialog-button', '.field']) {
      expect(key(target, { key: 'ArrowRight' }).defaultPrevented, target).toBe(false)
    }
    expect(sibling).not.toHaveBeenCalled()
    expect(key('.preview', { key: 'ArrowRight' }).defaultPrevented).toBe(true)
    expect(sibling).toHaveBeenCalledWith({ type: 'sibling', step: 1 })
  })
})

describe('shortcut actions', () => {
  const targets = (over: Partial<ShortcutTargets> = {}): ShortcutTargets => ({
    renameActive: () => {},
    renameInTree: () => false,
    openTreeFilter: () => {},
    closeEditorMenu: () => {},
    importWord: () => {},
    ...over,
  })
  const toasts = () => useToastsStore().items.map((i) => i.text)

  it('format keys reach the Markdown engine through the format gate; in read mode only a toast', () => {
    const engine = { wrapSelection: vi.fn(), setHeading: vi.fn() }
    registerEngine('md', fakeEngine({ formatting: engine }))
    remove = installKeyListener({ handlers: shortcutHandlers(targets()) })
    useTabsStore().newUntitled('text', 'split', 'md')
    useEditorStore().setMode('split')
    key('.preview', { key: 'b', code: 'KeyB', ctrlKey: true })
    key('.cm-content', { key: 'k', code: 'KeyK', ctrlKey: true })
    key('.preview', { key: '2', code: 'Digit2', ctrlKey: true })
    expect(engine.wrapSelection.mock.calls).toEqual([
      ['**', '**', '加粗文本'],
      ['[', '](https://)', '链接文本'],
    ])
    expect(engine.setHeading.mock.calls).toEqual([[2, '标题文字']])
    useEditorStore().setMode('read')
    key('.preview', { key: 'i', code: 'KeyI', ctrlKey: true })
    expect(engine.wrapSelection).toHaveBeenCalledTimes(2)
    expect(toasts()).toEqual(['阅读模式不可编辑，Alt+E/W/R 可切换视图'])
    registerEngine('md', null)
  })

  it('Ctrl+Shift+F beautifies the Markdown document as an edit; a code document says it cannot', async () => {
    remove = installKeyListener({ handlers: shortcutHandlers(targets()) })
    const tabs = useTabsStore()
    const md = tabs.newUntitled('#   Title\n\n\n\n* item   \n', 'split', 'md')
    expect(key('.preview', { key: 'F', code: 'KeyF', ctrlKey: true, shiftKey: true }).defaultPrevented).toBe(true)
    // The tidier loads on first use.
    await vi.waitFor(() => expect([md.content, md.isDirty]).toEqual(['# Title\n\n- item\n', true]))
    tabs.newUntitled('x', 'edit', 'code')
    key('.preview', { key: 'F', code: 'KeyF', ctrlKey: true, shiftKey: true })
    expect(toasts()).toEqual(['Markdown 已美化', '当前文件不支持 Markdown 美化'])
  })

  it("F11 closes the editor menu, then toggles the Markdown engine's own fullscreen or the store's for a preview", () => {
    const engine = { togglePageFullscreen: vi.fn() }
    registerEngine('md', fakeEngine({ pageFullscreen: engine }))
    const closeEditorMenu = vi.fn()
    remove = installKeyListener({ handlers: shortcutHandlers(targets({ closeEditorMenu })) })
    const tabs = useTabsStore()
    tabs.newUntitled('x', 'read', 'md')
    key('.preview', { key: 'F11', code: 'F11' })
    expect([engine.togglePageFullscreen.mock.calls.length, useEditorStore().pageFull]).toEqual([1, false])
    tabs.openPreviewByPath('/d/x.pdf', 'pdf')
    key('.preview', { key: 'F11', code: 'F11' })
    expect([engine.togglePageFullscreen.mock.calls.length, useEditorStore().pageFull]).toEqual([1, true])
    expect(closeEditorMenu).toHaveBeenCalledTimes(2)
    registerEngine('md', null)
  })

  it('Alt+R makes read the view, the tab mode and the mode new documents open in', () => {
    remove = installKeyListener({ handlers: shortcutHandlers(targets()) })
    const tab = useTabsStore().newUntitled('', 'split')
    key('.preview', { key: 'r', code: 'KeyR', altKey: true })
    expect([useEditorStore().mode, tab.mode, useSettingsStore().settings.editorMode]).toEqual(['read', 'read', 'read'])
  })

  it('F2 renames in the tree when it takes it, else through the tab bar; Ctrl+Tab toggles the sidebar', () => {
    const renameActive = vi.fn()
    let treeTakes = true
    remove = installKeyListener({ handlers: shortcutHandlers(targets({ renameActive, renameInTree: () => treeTakes })) })
    key('.preview', { key: 'F2', code: 'F2' })
    expect(renameActive).not.toHaveBeenCalled()
    treeTakes = false
    key('.preview', { key: 'F2', code: 'F2' })
    expect(renameActive).toHaveBeenCalledOnce()
    key('.preview', { key: 'Tab', code: 'Tab', ctrlKey: true })
    expect(useSidebarStore().shown).toBe(true)
    key('.preview', { key: 'Tab', code: 'Tab', ctrlKey: true, shiftKey: true })
    expect(useSidebarStore().shown).toBe(false)
  })

  it('Ctrl+F without a document says to open one; Ctrl+= steps the font', () => {
    remove = installKeyListener({ handlers: shortcutHandlers(targets()) })
    key('.preview', { key: 'f', code: 'KeyF', ctrlKey: true })
    key('.preview', { key: '=', code: 'Equal', ctrlKey: true })
    expect(useSettingsStore().settings.fontSize).toBe(13.5)
    expect(useToastsStore().items.map((i) => i.text)).toEqual(['请先打开文档，再按 Ctrl+F 查找', '字号 13.5px'])
  })
})

describe('setViewMode', () => {
  it.each<[DocKind, 'edit' | 'split' | 'read', boolean]>([
    ['md', 'read', true],
    ['md', 'split', true],
    ['qd', 'split', false],
    ['qd', 'read', true],
    ['code', 'read', false],
    ['code', 'split', false],
    ['code', 'edit', true],
    ['html', 'split', true],
  ])('%s tab, mode %s: applied %s', (kind, mode, applied) => {
    const tabs = useTabsStore()
    const tab = tabs.newUntitled('', 'edit', kind)
    useEditorStore().setMode('edit')
    setViewMode(mode)
    const want = applied ? mode : 'edit'
    expect([useEditorStore().mode, tab.mode]).toEqual([want, want])
    expect(useSettingsStore().settings.editorMode).toBe(applied ? mode : 'split')
  })
})
