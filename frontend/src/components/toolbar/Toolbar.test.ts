import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { useFilePickerStore } from '@/stores/filePicker'
import { useSettingsStore } from '@/stores/settings'
import { useTabsStore } from '@/stores/tabs'
import { useToastsStore } from '@/stores/toasts'
import { installFakeBridge, isWindowOperation, type SentRequest } from '@/testing/testBridge'
import { useWordImportStore } from '@/wordImport/wordImportStore'
import { vTip } from '@/ui/tip'
import { placeModeBar } from '@/workbench/toolbarLayout'
import type { ToolbarFeatures } from './features'
import Toolbar from './Toolbar.vue'

const NONE: ToolbarFeatures = {
  sidebar: false,
  workspace: false,
  templates: false,
  search: false,
  exports: false,
  wordImport: false,
  settings: false,
  projectPage: false,
  update: false,
}

let sent: SentRequest[]
let wrapper: VueWrapper | undefined
beforeEach(() => {
  setActivePinia(createPinia())
  sent = installFakeBridge(async ({ cmd }) => ({ ok: true as const, value: cmd === 'window_is_maximized' ? false : null }))
})
afterEach(() => {
  wrapper?.unmount()
  wrapper = undefined
  document.body.innerHTML = ''
})

function mountToolbar(props: Record<string, unknown> = {}) {
  wrapper = mount(Toolbar, {
    attachTo: document.body,
    props: {
      mode: 'split',
      theme: 'light',
      hasActive: true,
      sidebarHidden: true,
      codeTab: false,
      noSplit: false,
      exportable: true,
      printable: true,
      modeBarPosition: 'center',
      autoSave: false,
      editorEngine: 'markdown',
      features: NONE,
      ...props,
    },
    global: { directives: { tip: vTip } },
  })
  return wrapper
}

describe('placeModeBar', () => {
  const base = { position: 'center', barLeft: 0, barWidth: 1280, leftEnd: 300, segmentWidth: 200, rightStart: 1000, narrow: false }
  it.each([
    ['fits centred, next group far away', {}, true, null],
    ['setting left', { position: 'left' }, false, null],
    ['narrow bar', { narrow: true }, false, null],
    ['left edge 11 px from the control before it', { leftEnd: 529 }, false, null],
    ['left edge exactly 12 px away', { leftEnd: 528 }, true, null],
    ['gap of 20 px to the next group: divider halfway', { rightStart: 760 }, true, 750],
    ['gap of 26 px: no divider', { rightStart: 766 }, true, null],
    ['the next group 11 px after the segment', { rightStart: 751 }, false, null],
  ])('%s', (_name, patch, centred, dividerX) => {
    expect(placeModeBar({ ...base, ...patch })).toEqual({ centred, dividerX })
  })
})

describe('Toolbar', () => {
  it('disables Save and Save As without an active tab, and the mode buttons by kind without tooltips', async () => {
    const w = mountToolbar({ hasActive: false })
    expect(w.find('[data-tv-action="save"]').attributes('disabled')).toBeDefined()
    expect(w.find('[data-tv-action="save-as"]').attributes('disabled')).toBeDefined()

    await w.setProps({ hasActive: true, codeTab: true })
    const mode = (m: string) => w.find(`[data-tv-mode="${m}"]`)
    expect(['edit', 'split', 'read'].map((m) => mode(m).attributes('disabled') !== undefined)).toEqual([false, true, true])
    expect(mode('read').attributes('data-tip')).toBeUndefined()
    expect(mode('edit').attributes('data-tip')).toBe('仅编辑 (Alt+E)')

    await w.setProps({ codeTab: false, noSplit: true })
    expect(['edit', 'split', 'read'].map((m) => mode(m).attributes('disabled') !== undefined)).toEqual([false, true, false])
  })

  it('window buttons go to the shell; a press on the bar drags, a press on a button does not', async () => {
    const w = mountToolbar()
    await w.find('[data-tv-action="minimize"]').trigger('click')
    await w.find('[data-tv-action="close"]').trigger('click')
    await w.find('.tv-tb-space').trigger('mousedown', { button: 0 })
    await w.find('[data-tv-action="save"]').trigger('mousedown', { button: 0 })
    const shellCalls = sent.filter((r) => isWindowOperation(r.cmd)).map((r) => r.cmd)
    expect(shellCalls.filter((c) => c !== 'window_is_maximized')).toEqual(['window_minimize', 'window_close', 'window_start_dragging'])
  })

  it('the file menu offers the kernel switch and closes on Escape; unbuilt entries are disabled', async () => {
    useSettingsStore().update({ editorEngine: 'wangeditor' })
    const w = mountToolbar({ editorEngine: 'wangeditor' })
    await w.find('[data-tv-action="file-menu"]').trigger('click')
    const menu = () => document.querySelector('.tv-fm')
    expect(menu()).not.toBeNull()
    expect(document.querySelector('[data-tv-kernel="qd"]')!.classList.contains('on')).toBe(true)
    const disabled = Array.from(menu()!.querySelectorAll('button:disabled')).map((b) => b.textContent?.trim())
    expect(disabled).toContain('导出 HTML')
    ;(document.querySelector('[data-tv-kernel="md"]') as HTMLElement).click()
    expect(useSettingsStore().settings.editorEngine).toBe('markdown')
    expect(useTabsStore().tabs.map((tab) => [tab.kind, tab.mode])).toEqual([['md', 'edit']])
    await w.vm.$nextTick()
    expect(menu()).toBeNull()

    await w.find('[data-tv-action="file-menu"]').trigger('click')
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }))
    await w.vm.$nextTick()
    expect(menu()).toBeNull()
  })

  it('the file menu is walked with the arrow keys, and Escape gives the focus back to its button', async () => {
    const w = mountToolbar({ features: { ...NONE, workspace: true } })
    const button = w.find('[data-tv-action="file-menu"]').element as HTMLElement
    button.focus()
    await w.find('[data-tv-action="file-menu"]').trigger('click')
    await flushPromises()
    const press = (key: string) => window.dispatchEvent(new KeyboardEvent('keydown', { key, cancelable: true }))
    const focused = () => (document.activeElement as HTMLElement).dataset.tvMenu ?? document.activeElement?.textContent?.trim()
    // The menu opens with the focus on its first control; the arrows walk the enabled entries,
    // stepping over disabled ones, and wrap at the ends.
    expect(focused()).toBe('md')
    press('ArrowDown')
    expect(focused()).toBe('open-file')
    press('ArrowDown')
    expect(focused()).toContain('新建工作区')
    press('ArrowDown')
    press('ArrowDown')
    expect(focused()).toBe('open-file')
    press('ArrowUp')
    expect(focused()).toContain('打开工作区')
    press('Escape')
    await w.vm.$nextTick()
    expect(document.querySelector('.tv-fm')).toBeNull()
    expect(document.activeElement).toBe(button)
  })
})

describe('file menu rows', () => {
  const ALL: ToolbarFeatures = Object.fromEntries(Object.keys(NONE).map((k) => [k, true])) as unknown as ToolbarFeatures
  // What a row did: the kinds of the open tabs (one Markdown document is open before), the
  // picker's request, the Word import's target, the toasts.
  function outcome() {
    const picker = useFilePickerStore()
    const word = useWordImportStore()
    return {
      tabs: useTabsStore().tabs.map((tab) => tab.kind),
      picker: picker.visible ? [picker.request.mode, picker.request.title, picker.request.ext ?? null] : null,
      word: word.visible ? word.target : null,
      toasts: useToastsStore().items.map((item) => item.text),
    }
  }
  const none = { tabs: ['md'], picker: null, word: null, toasts: [] }
  const click = (selector: string) => () => document.querySelector<HTMLElement>(selector)!.click()
  const press = (selector: string, key: string) => () => document.querySelector(selector)!.dispatchEvent(new KeyboardEvent('keydown', { key }))
  const clickRow = (label: string) => () =>
    [...document.querySelectorAll<HTMLElement>('.tv-fm button[role="menuitem"]')].find((el) => el.textContent!.includes(label))!.click()

  it.each([
    ['new file', click('[data-tv-menu="new"] .tv-fm-label'), { ...none, tabs: ['md', 'md'], toasts: ['已按「空白文档」新建'] }],
    ['new file by Enter', press('[data-tv-menu="new"]', 'Enter'), { ...none, tabs: ['md', 'md'], toasts: ['已按「空白文档」新建'] }],
    ['new rich text', click('[data-tv-kernel="qd"]'), { ...none, tabs: ['md', 'qd'] }],
    ['new text file', click('[data-tv-kernel="txt"]'), { ...none, tabs: ['md', 'code'] }],
    ['open file', click('[data-tv-menu="open-file"]'), { ...none, picker: ['file', '打开文件', null] }],
    ['new workspace', clickRow('新建工作区'), { ...none, picker: ['create', '新建工作区', null] }],
    ['open workspace', clickRow('打开工作区'), { ...none, picker: ['open', '打开工作区', null] }],
    ['export HTML', clickRow('导出 HTML'), { ...none, picker: ['save', '导出 HTML', 'html'] }],
    ['export Word', clickRow('导出 Word'), { ...none, picker: ['save', '导出 Word', 'docx'] }],
    ['export PDF', clickRow('导出 PDF'), { ...none, picker: ['save', '导出 PDF', 'pdf'] }],
    ['export a long picture', clickRow('导出长图'), { ...none, picker: ['save', '导出长图', 'png'] }],
    ['print', clickRow('打印'), { ...none, toasts: [expect.stringMatching(/^打印失败/)] }],
    ['Word to Markdown', clickRow('Word 转 MD'), { ...none, word: 'md' }],
    ['Word to rich text', clickRow('Word 转 QD'), { ...none, word: 'qd' }],
  ])('%s: the row closes the menu and runs its action', async (_name, choose, expected) => {
    useTabsStore().newUntitled('# A', 'edit', 'md')
    const w = mountToolbar({ features: ALL })
    await w.find('[data-tv-action="file-menu"]').trigger('click')
    choose()
    await flushPromises()
    expect(document.querySelector('.tv-fm')).toBeNull()
    expect(outcome()).toEqual(expected)
  })
})
