import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { mount, type VueWrapper } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { nextTick } from 'vue'
import { useSettingsStore } from '@/stores/settings'
import { useSidebarStore } from '@/stores/sidebar'
import { useTabsStore } from '@/stores/tabs'
import { useToastsStore } from '@/stores/toasts'
import { useWorkspaceStore } from '@/stores/workspace'
import { installFakeHost, type FakeHost } from '@/testing/fakeHost'
import { vTip } from '@/ui/tip'
import FileTree from './FileTree.vue'

let host: FakeHost
let wrapper: VueWrapper<InstanceType<typeof FileTree>>

const flush = async () => {
  for (let i = 0; i < 6; i++) await new Promise((r) => setTimeout(r, 0))
  await nextTick()
}

beforeEach(async () => {
  setActivePinia(createPinia())
  host = installFakeHost({
    '/w/docs/guide.md': { content: 'G' },
    '/w/docs/img/logo.png': { binary: true },
    '/w/src/main.ts': { content: 'M' },
    '/w/README.md': { content: 'R' },
  })
  useSettingsStore().update({ fileTreeShowSize: false, fileTreeShowMtime: false })
  await useWorkspaceStore().openWorkspace('/w')
  wrapper = mount(FileTree, { attachTo: document.body, global: { directives: { tip: vTip } } })
  await nextTick()
})
afterEach(() => {
  wrapper.unmount()
  document.body.innerHTML = ''
})

const rowNames = () => [...document.querySelectorAll('.tree .row .name')].map((el) => el.textContent)
const row = (path: string) => [...document.querySelectorAll<HTMLElement>('.tree .row')].find((el) => el.dataset.path === path)!
const toasts = () => useToastsStore().items.map((i) => i.text)
const openTabs = () => useTabsStore().tabs.map((tab) => [tab.path, tab.mode])
// Every open from the tree starts by asking the host whether the file is text.
const probed = () => host.calls('probe_text_file').map((args) => args.path)
const menuEntry = (label: string) =>
  [...document.querySelectorAll<HTMLElement>('.tree-menu .tv-menu-item')].find((el) => el.querySelector('.tv-menu-label')!.textContent === label)!
const menuLabels = () => [...document.querySelectorAll('.tree-menu .tv-menu-item')].map((el) => el.querySelector('.tv-menu-label')!.textContent)

function key(init: KeyboardEventInit, target: EventTarget = document.body): void {
  target.dispatchEvent(new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init }))
}
// Makes the tree take keys, as a pointer-down inside it does.
function activate(): void {
  document.querySelector('.tree')!.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true, button: 2 }))
}

describe('rows', () => {
  it('lists folders first, opens a folder on click and opens a file on click', async () => {
    expect(rowNames()).toEqual(['docs', 'src', 'README.md'])
    row('/w/docs').click()
    await nextTick()
    expect(rowNames()).toEqual(['docs', 'img', 'guide.md', 'src', 'README.md'])
    row('/w/docs/guide.md').click()
    await nextTick()
    expect(useWorkspaceStore().selectedPath).toBe('/w/docs/guide.md')
    expect(row('/w/docs/guide.md').classList.contains('selected')).toBe(true)
    await flush()
    expect(openTabs()).toEqual([['/w/docs/guide.md', 'read']])
    row('/w/README.md').dispatchEvent(new MouseEvent('dblclick', { bubbles: true }))
    await flush()
    expect(openTabs()).toEqual([
      ['/w/docs/guide.md', 'read'],
      ['/w/README.md', 'read'],
    ])
    expect(useTabsStore().activeTab?.path).toBe('/w/README.md')
  })

  // A file the application cannot show tells a click (which never starts the default program)
  // from the opens that may; the entries for editing open the source view. Each shows the sidebar,
  // which a file opened from the welcome desk's tree needs.
  const fromMenu = (label: string) => async (path: string) => {
    row(path).dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, clientX: 20, clientY: 20 }))
    await nextTick()
    menuEntry(label).click()
  }
  const withKey = (init: KeyboardEventInit) => (path: string) => {
    useWorkspaceStore().select(path)
    activate()
    key(init)
  }
  it.each([
    ['a click', (path: string) => row(path).click(), '/w/pack.zip', [], []],
    ['a double click', (path: string) => row(path).dispatchEvent(new MouseEvent('dblclick', { bubbles: true })), '/w/pack.zip', ['/w/pack.zip'], []],
    ['Enter', withKey({ key: 'Enter' }), '/w/pack.zip', ['/w/pack.zip'], []],
    ['the menu\'s Open', fromMenu('打开'), '/w/pack.zip', ['/w/pack.zip'], []],
    ['Ctrl+Enter', withKey({ key: 'Enter', ctrlKey: true }), '/w/README.md', [], [['/w/README.md', 'edit']]],
    ['the menu\'s open in the editor', fromMenu('在编辑器中打开'), '/w/README.md', [], [['/w/README.md', 'edit']]],
  ])('%s on a file', async (_name, gesture, path, system, tabs) => {
    host.files.set('/w/pack.zip', { binary: true })
    await useWorkspaceStore().refresh()
    await nextTick()
    await gesture(path)
    await flush()
    expect(probed()).toEqual([path])
    expect(host.calls('open_in_system').map((args) => args.path)).toEqual(system)
    expect(openTabs()).toEqual(tabs)
    expect(useSidebarStore().shown).toBe(true)
  })

  it('re-orders the rows from the sort menu, folders first, and stores the order', async () => {
    row('/w/docs').click()
    document.querySelector<HTMLElement>('[data-ft-tool="sort"]')!.click()
    await nextTick()
    await nextTick()
    document.querySelector<HTMLElement>('.ft-sort-menu [data-sort="name-desc"]')!.click()
    await nextTick()
    expect(rowNames()).toEqual(['src', 'docs', 'img', 'guide.md', 'README.md'])
    expect(useSettingsStore().settings.fileTreeSort).toBe('name-desc')
    expect(document.querySelector('.ft-sort-menu')).toBeNull()
  })

  it('shows the empty and no-folder states', async () => {
    host.files.clear()
    host.dirs.add('/e')
    await useWorkspaceStore().openWorkspace('/e')
    await nextTick()
    expect(document.querySelector('.ft-empty')!.textContent).toContain('空文件夹')
    useWorkspaceStore().closeWorkspace()
    await nextTick()
    expect(document.querySelector('.ft-empty')!.textContent).toContain('请打开一个文件夹')
    expect(document.querySelector('.ft-root-name')!.textContent).toBe('资源管理器')
  })
})

describe('head menus', () => {
  it('opens one menu at a time, closes it from its opener and when something else scrolls', async () => {
    const open = async (opener: string) => {
      document.querySelector<HTMLElement>(opener)!.click()
      await nextTick()
      await nextTick()
    }
    await open('.ft-root')
    expect(document.querySelector('.ft-ws-menu')).not.toBeNull()
    await open('[data-ft-tool="sort"]')
    expect([!!document.querySelector('.ft-ws-menu'), !!document.querySelector('.ft-sort-menu')]).toEqual([false, true])
    await open('[data-ft-tool="sort"]')
    expect(document.querySelector('.ft-sort-menu')).toBeNull()

    await open('[data-ft-tool="sort"]')
    document.querySelector('.ft-sort-menu')!.dispatchEvent(new Event('scroll'))
    await nextTick()
    expect(document.querySelector('.ft-sort-menu')).not.toBeNull()
    document.querySelector('.tree')!.dispatchEvent(new Event('scroll'))
    await nextTick()
    expect(document.querySelector('.ft-sort-menu')).toBeNull()
  })
})

describe('keyboard and assistive technology', () => {
  it('is one tab stop of tree items that the arrow keys walk, open and close at once', async () => {
    const tree = document.querySelector<HTMLElement>('[role="tree"]')!
    expect(tree.tabIndex).toBe(0)
    expect([...tree.querySelectorAll('[role="treeitem"]')].map((r) => [r.getAttribute('aria-level'), r.getAttribute('aria-expanded')])).toEqual([
      ['1', 'false'],
      ['1', 'false'],
      ['1', null],
    ])
    // A screen reader's engine takes the tree for a plain section when any element between the
    // tree and its items is something other than a group or a presentation wrapper.
    const between = [...tree.querySelectorAll('*')].filter((el) => !el.closest('[role="treeitem"]'))
    expect(between.map((el) => el.getAttribute('role')).filter((r) => r !== 'group' && r !== 'presentation')).toEqual([])
    // Focus alone, with no click, makes the first row the active one.
    tree.focus()
    await nextTick()
    expect(useWorkspaceStore().selectedPath).toBe('/w/docs')
    expect(tree.getAttribute('aria-activedescendant')).toBe(row('/w/docs').id)
    expect(row('/w/docs').getAttribute('aria-selected')).toBe('true')

    key({ key: 'ArrowRight' }, tree)
    await nextTick()
    expect(row('/w/docs').getAttribute('aria-expanded')).toBe('true')
    key({ key: 'ArrowRight' }, tree)
    await nextTick()
    expect(useWorkspaceStore().selectedPath).toBe('/w/docs/img')
    expect(row('/w/docs/img').getAttribute('aria-level')).toBe('2')
    key({ key: 'ArrowDown' }, tree)
    key({ key: 'ArrowLeft' }, tree)
    await nextTick()
    expect(useWorkspaceStore().selectedPath).toBe('/w/docs')
    key({ key: 'ArrowLeft' }, tree)
    await nextTick()
    expect(rowNames()).toEqual(['docs', 'src', 'README.md'])
  })
})

describe('filter', () => {
  it('keeps matches with their folders opened, says when nothing matches, and Escape clears it', async () => {
    wrapper.vm.openFilter()
    await nextTick()
    const input = document.querySelector<HTMLInputElement>('.ft-filter-input')!
    expect(document.activeElement).toBe(input)
    input.value = 'LOGO'
    input.dispatchEvent(new Event('input'))
    await nextTick()
    await nextTick()
    expect(rowNames()).toEqual(['docs', 'img', 'logo.png'])
    input.value = 'zzz'
    input.dispatchEvent(new Event('input'))
    await nextTick()
    expect(document.querySelector('.ft-empty')!.textContent).toBe('无匹配的目录或文件')
    key({ key: 'Escape' }, input)
    await nextTick()
    expect(document.querySelector('.ft-filter')).toBeNull()
    // Folders opened by the filter stay open.
    expect(rowNames()).toEqual(['docs', 'img', 'logo.png', 'guide.md', 'src', 'README.md'])
  })
})

describe('expand all', () => {
  it('opens every folder, then offers collapse all', async () => {
    const tool = () => document.querySelector<HTMLElement>('[data-ft-tool="expand"]')!
    tool().click()
    await nextTick()
    expect(rowNames()).toEqual(['docs', 'img', 'logo.png', 'guide.md', 'src', 'main.ts', 'README.md'])
    expect(tool().getAttribute('aria-label')).toBe('折叠全部')
    tool().click()
    await nextTick()
    expect(rowNames()).toEqual(['docs', 'src', 'README.md'])
  })

  it('refuses above 1,000 folders', async () => {
    for (let i = 0; i <= 1000; i++) host.dirs.add(`/w/many/d${i}`)
    await useWorkspaceStore().refresh()
    document.querySelector<HTMLElement>('[data-ft-tool="expand"]')!.click()
    await nextTick()
    expect(useWorkspaceStore().expanded.size).toBe(1)
    expect(toasts()).toEqual(['目录过多（超过 1000 个），已跳过「展开全部」，可逐级展开'])
  })
})

describe('refresh and width', () => {
  it('drops a second refresh while one runs and reports a failed one', async () => {
    const listed = () => host.calls('list_workspace_tree').length
    const before = listed()
    const tool = document.querySelector<HTMLElement>('[data-ft-tool="refresh"]')!
    tool.click()
    tool.click()
    await nextTick()
    expect(tool.classList.contains('spinning')).toBe(true)
    await vi.waitFor(() => expect(tool.classList.contains('spinning')).toBe(false))
    expect(listed()).toBe(before + 1)
    host.failNext.set('list_workspace_tree', { code: 'IO_ERROR', message: 'gone' })
    tool.click()
    await vi.waitFor(() => expect(toasts()).toEqual([expect.stringMatching(/^刷新失败：/)]))
  })

  it('remembers a dragged width and hides when dragged fully left', async () => {
    const handle = document.querySelector<HTMLElement>('.ft-resizer')!
    const drag = (dx: number) => {
      handle.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true, button: 0, clientX: 260 }))
      window.dispatchEvent(new PointerEvent('pointermove', { clientX: 260 + dx }))
      window.dispatchEvent(new PointerEvent('pointerup', { clientX: 260 + dx }))
    }
    drag(600)
    expect(useSettingsStore().settings.fileTreeWidth).toBe(440)
    drag(-350) // 90 px: below the hiding width
    expect(wrapper.emitted('hide')).toEqual([[440]])
    expect(useSettingsStore().settings.fileTreeWidth).toBe(440)
  })
})

describe('context menu and dialogs', () => {
  it('offers file entries for a file and folder entries with disabled rename for the root', async () => {
    row('/w/README.md').dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, clientX: 20, clientY: 20 }))
    await nextTick()
    expect(menuLabels()).toEqual([
      '打开',
      '在编辑器中打开',
      '用系统默认程序打开',
      '打开所在位置',
      '复制路径',
      '复制相对路径',
      '重命名',
      '删除（移到回收站）',
    ])
    // The empty area targets the root: no expand, no relative path, no rename or delete.
    document.querySelector('.tree')!.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, clientX: 20, clientY: 300 }))
    await nextTick()
    expect(menuLabels()).toEqual(['新建文件', '新建文件夹', '刷新', '打开所在位置', '复制路径'])
    key({ key: 'Escape' })
    await nextTick()
    expect(document.querySelector('.tree-menu')).toBeNull()
  })

  it('creates a file named after the active document kind and opens it for editing', async () => {
    useTabsStore().newUntitled('', 'edit', 'qd')
    row('/w/src').dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, clientX: 20, clientY: 20 }))
    await nextTick()
    ;[...document.querySelectorAll<HTMLElement>('.tree-menu .tv-menu-item')][0].click()
    await nextTick()
    await nextTick()
    const input = document.querySelector<HTMLInputElement>('.tv-dialog-input')!
    expect(input.value).toBe('新建文档.qd')
    expect(document.querySelector('.ft-location')!.textContent).toBe('位置：/w/src')
    document.querySelector<HTMLElement>('.tv-btn--primary')!.click()
    await flush()
    expect(host.files.has('/w/src/新建文档.qd')).toBe(true)
    expect(useTabsStore().activeTab?.path).toBe('/w/src/新建文档.qd')
    expect(useTabsStore().activeTab?.mode).toBe('edit')
    expect(document.querySelector('.tv-dialog-mask')).toBeNull()
  })

  it('keeps the rename dialog open with the host text when the name is taken', async () => {
    const ws = useWorkspaceStore()
    ws.select('/w/README.md')
    expect(wrapper.vm.renameSelected()).toBe(false) // the tree is not active yet
    activate()
    expect(wrapper.vm.renameSelected()).toBe(true)
    await nextTick()
    await nextTick()
    const input = document.querySelector<HTMLInputElement>('.tv-dialog-input')!
    expect(input.value).toBe('README.md')
    input.value = 'docs'
    input.dispatchEvent(new Event('input'))
    document.querySelector<HTMLElement>('.tv-btn--primary')!.click()
    await flush()
    expect(document.querySelector('.ft-dialog-error')!.textContent).toBe('已存在同名文件或目录: /w/docs')
    expect(host.files.has('/w/README.md')).toBe(true)
    // The root is never renamed from the tree.
    ws.select('/w')
    expect(wrapper.vm.renameSelected()).toBe(false)
  })

  it('deletes to the trash after the question', async () => {
    useWorkspaceStore().select('/w/README.md')
    activate()
    key({ key: 'Delete' })
    await nextTick()
    expect(document.querySelector('.tv-dialog-message')!.textContent).toBe('「README.md」将移到回收站，确定删除？')
    document.querySelector<HTMLElement>('.tv-btn--danger')!.click()
    await flush()
    expect(host.trashed).toEqual(['/w/README.md'])
    expect(rowNames()).toEqual(['docs', 'src'])
  })
})

describe('keyboard', () => {
  it('moves the selection over visible rows without wrapping and opens with Enter', async () => {
    activate()
    key({ key: 'ArrowUp' })
    expect(useWorkspaceStore().selectedPath).toBe('/w/README.md')
    key({ key: 'ArrowDown' })
    expect(useWorkspaceStore().selectedPath).toBe('/w/README.md')
    key({ key: 'ArrowUp' })
    key({ key: 'ArrowUp' })
    key({ key: 'ArrowUp' })
    expect(useWorkspaceStore().selectedPath).toBe('/w/docs')
    key({ key: 'Enter' })
    await nextTick()
    expect(rowNames()).toEqual(['docs', 'img', 'guide.md', 'src', 'README.md'])
    key({ key: 'ArrowDown' })
    key({ key: 'ArrowDown' })
    key({ key: 'Enter' })
    await flush()
    expect(openTabs()).toEqual([['/w/docs/guide.md', 'read']])
  })

  it('ignores keys once the last pointer-down was outside the tree, or while a dialog is open', async () => {
    document.body.insertAdjacentHTML('beforeend', '<div class="outside"></div>')
    document.querySelector('.outside')!.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true }))
    key({ key: 'ArrowDown' })
    expect(useWorkspaceStore().selectedPath).toBeNull()
    activate()
    document.body.insertAdjacentHTML('beforeend', '<div class="tv-dialog-mask"></div>')
    key({ key: 'ArrowDown' })
    expect(useWorkspaceStore().selectedPath).toBeNull()
  })
})

describe('drag and drop', () => {
  function pointer(type: string, target: EventTarget, x: number, y: number, buttons = 1): void {
    target.dispatchEvent(new PointerEvent(type, { bubbles: true, clientX: x, clientY: y, button: 0, buttons, pointerId: 1 }))
  }

  it('a small movement is a click; a real drag moves the file and its click does not open it', async () => {
    const src = row('/w/README.md')
    pointer('pointerdown', src, 10, 10)
    pointer('pointermove', window, 12, 11)
    pointer('pointerup', window, 12, 11, 0)
    src.click()
    expect(probed()).toEqual(['/w/README.md'])

    const target = row('/w/src')
    const elementFromPoint = vi.spyOn(document, 'elementFromPoint').mockReturnValue(target)
    pointer('pointerdown', src, 10, 10)
    pointer('pointermove', window, 10, 40)
    await nextTick()
    expect(target.classList.contains('drop-target')).toBe(true)
    expect(src.classList.contains('dragging')).toBe(true)
    pointer('pointerup', window, 10, 40, 0)
    src.click()
    await flush()
    expect(probed()).toEqual(['/w/README.md'])
    expect(host.calls('move_entry')).toEqual([{ path: '/w/README.md', targetDir: '/w/src' }])
    expect(host.files.has('/w/src/README.md')).toBe(true)
    expect(document.body.classList.contains('tv-dragging')).toBe(false)
    elementFromPoint.mockRestore()
  })

  it('a press whose release was never seen does not turn a later move into a drag', async () => {
    // The click swallowing of an earlier test's drop has ended by then.
    await new Promise((r) => setTimeout(r, 400))
    pointer('pointerdown', row('/w/README.md'), 10, 10)
    // The button is up by the next move; the pointer travels on to another row and clicks it.
    pointer('pointermove', window, 10, 80, 0)
    row('/w/src').click()
    await nextTick()
    expect(document.body.classList.contains('tv-dragging')).toBe(false)
    expect(rowNames()).toEqual(['docs', 'src', 'main.ts', 'README.md'])
  })

  it('shows no drop on the dragged folder itself and moves nothing', async () => {
    const src = row('/w/docs')
    vi.spyOn(document, 'elementFromPoint').mockReturnValue(src)
    pointer('pointerdown', src, 10, 10)
    pointer('pointermove', window, 10, 30)
    await nextTick()
    expect(src.classList.contains('drop-target')).toBe(false)
    pointer('pointerup', window, 10, 30, 0)
    await flush()
    expect(host.calls('move_entry')).toEqual([])
    vi.restoreAllMocks()
  })
})
