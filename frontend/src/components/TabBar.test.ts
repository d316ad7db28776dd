import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { mount, type VueWrapper } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { nextTick } from 'vue'
import { useTabsStore } from '@/stores/tabs'
import { useToastsStore } from '@/stores/toasts'
import { vTip } from '@/ui/tip'
import { installFakeHost, type FakeHost } from '@/testing/fakeHost'
import TabBar from './TabBar.vue'

let host: FakeHost
let wrapper: VueWrapper<InstanceType<typeof TabBar>>

// Tabs are 100 px wide side by side from x = 0 and 26 px high; the strip shows 0 to 1000.
function layOut(): void {
  const strip = document.querySelector<HTMLElement>('.tv-tabstrip')!
  strip.getBoundingClientRect = () => new DOMRect(0, 0, 1000, 34)
  document.querySelectorAll<HTMLElement>('[data-tab-id]').forEach((el, i) => {
    el.getBoundingClientRect = () => new DOMRect(i * 100, 4, 100, 26)
  })
}

beforeEach(async () => {
  setActivePinia(createPinia())
  host = installFakeHost({
    '/d/a.md': { content: 'A' },
    '/d/b.md': { content: 'B' },
    '/d/c.md': { content: 'C' },
    '/d/d.md': { content: 'D' },
  })
  const tabs = useTabsStore()
  for (const name of ['a', 'b', 'c', 'd']) await tabs.openByPath(`/d/${name}.md`, 'read')
  tabs.activate(tabs.tabs[3].id)
  wrapper = mount(TabBar, { attachTo: document.body, global: { directives: { tip: vTip } } })
  await nextTick()
  layOut()
})
afterEach(() => {
  wrapper.unmount()
  document.body.innerHTML = ''
})

const titles = () => useTabsStore().tabs.map((t) => t.title)
const tabEl = (i: number) => document.querySelectorAll<HTMLElement>('[data-tab-id]')[i]

function pointer(type: string, target: EventTarget, x: number, buttons = 1): void {
  const event = new PointerEvent(type, { bubbles: true, clientX: x, clientY: 12, button: 0, buttons, pointerId: 1 })
  target.dispatchEvent(event)
}

// A drag from tab `from` by `dx`, released there, followed by the click the release produces.
async function dragBy(from: number, dx: number): Promise<void> {
  const start = from * 100 + 50
  pointer('pointerdown', tabEl(from), start)
  pointer('pointermove', window, start + dx)
  await nextTick()
  const under = document.elementFromPoint(start + dx, 12) ?? tabEl(Math.floor((start + dx) / 100))
  pointer('pointerup', window, start + dx, 0)
  under.dispatchEvent(new MouseEvent('click', { bubbles: true }))
  await nextTick()
}

describe('dragging a tab', () => {
  it('by 3 px is a click that activates it', async () => {
    await dragBy(0, 3)
    expect(titles()).toEqual(['a.md', 'b.md', 'c.md', 'd.md'])
    expect(useTabsStore().activeTab?.title).toBe('a.md')
  })

  it('by 4 px or more moves it before or after the target and swallows the release click', async () => {
    await dragBy(0, 210) // released at 260: right half of c
    expect(titles()).toEqual(['b.md', 'c.md', 'a.md', 'd.md'])
    expect(useTabsStore().activeTab?.title).toBe('d.md')
    expect(document.body.classList.contains('tv-dragging')).toBe(false)

    layOut()
    await dragBy(3, -320) // d released at 30: left half of b (now first)
    expect(titles()).toEqual(['d.md', 'b.md', 'c.md', 'a.md'])
  })

  it('shows the ghost and the drop bar while dragging; a move without buttons ends it unmoved', async () => {
    pointer('pointerdown', tabEl(0), 50)
    pointer('pointermove', window, 120)
    await nextTick()
    expect(document.body.classList.contains('tv-dragging')).toBe(true)
    expect(tabEl(0).classList.contains('tv-tab--dragged')).toBe(true)
    expect(tabEl(1).classList.contains('tv-tab--drop-before')).toBe(true)
    const ghost = document.querySelector<HTMLElement>('.tv-drag-ghost')!
    expect([ghost.textContent, ghost.style.display, ghost.style.left]).toEqual(['a.md', 'block', '132px'])
    pointer('pointermove', window, 300, 0)
    await nextTick()
    pointer('pointerup', window, 300, 0)
    expect(titles()).toEqual(['a.md', 'b.md', 'c.md', 'd.md'])
    expect(document.body.classList.contains('tv-dragging')).toBe(false)
    expect(ghost.style.display).toBe('none')
  })

  it('near the right edge the strip scrolls and the target follows', async () => {
    vi.useFakeTimers({ toFake: ['requestAnimationFrame', 'cancelAnimationFrame'] })
    try {
      const strip = document.querySelector<HTMLElement>('.tv-tabstrip')!
      pointer('pointerdown', tabEl(0), 50)
      pointer('pointermove', window, 990)
      vi.advanceTimersToNextFrame()
      vi.advanceTimersToNextFrame()
      expect(strip.scrollLeft).toBe(16)
      pointer('pointerup', window, 990, 0)
    } finally {
      vi.useRealTimers()
    }
  })
})

describe('clicks', () => {
  it('middle click and the close button close without activating; a plain click activates', async () => {
    const ids = useTabsStore().tabs.map((t) => t.id)
    tabEl(1).dispatchEvent(new MouseEvent('auxclick', { bubbles: true, button: 1 }))
    tabEl(2).querySelector<HTMLElement>('.tv-tab-close')!.click()
    expect(wrapper.emitted('close')).toEqual([[ids[1]], [ids[2]]])
    expect(useTabsStore().activeTab?.title).toBe('d.md')
    tabEl(0).click()
    expect(useTabsStore().activeTab?.title).toBe('a.md')
  })
})

describe('keyboard', () => {
  it('the active tab is the one tab stop; the arrows, Home and End activate and focus the others', async () => {
    expect([...document.querySelectorAll<HTMLElement>('[data-tab-id]')].map((el) => el.tabIndex)).toEqual([-1, -1, -1, 0])
    const press = async (key: string) => {
      ;(document.activeElement ?? document.body).dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }))
      await nextTick()
      await nextTick()
    }
    tabEl(3).focus()
    await press('ArrowLeft')
    expect(useTabsStore().activeTab?.title).toBe('c.md')
    expect(document.activeElement).toBe(tabEl(2))
    await press('Home')
    expect(useTabsStore().activeTab?.title).toBe('a.md')
    await press('ArrowLeft')
    expect(useTabsStore().activeTab?.title).toBe('a.md')
    await press('End')
    expect([useTabsStore().activeTab?.title, document.activeElement]).toEqual(['d.md', tabEl(3)])
  })
})

describe('tab menu', () => {
  async function menuFor(i: number) {
    tabEl(i).dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 10, clientY: 10 }))
    await nextTick()
    await nextTick()
    const items = Array.from(document.querySelectorAll<HTMLButtonElement>('.tv-tab-menu [data-tv-item]'))
    return Object.fromEntries(items.map((b) => [b.dataset.tvItem, b]))
  }

  it('enables close left, right and others only where they close something', async () => {
    let items = await menuFor(0)
    expect(Object.keys(items)).toEqual(['copy', 'rename', 'reload', 'fullscreen', 'close', 'closeLeft', 'closeRight', 'closeOthers', 'closeAll'])
    expect([items.closeLeft.disabled, items.closeRight.disabled, items.closeOthers.disabled]).toEqual([true, false, false])
    items.closeRight.click()
    const ids = useTabsStore().tabs.map((t) => t.id)
    expect(wrapper.emitted('closeBatch')).toEqual([[ids.slice(1)]])
    items = await menuFor(3)
    expect([items.closeLeft.disabled, items.closeRight.disabled]).toEqual([false, true])
    expect(items.closeAll.querySelector('.tv-menu-key')?.textContent).toBe('Ctrl+Shift+W')
  })

  it('leaves out fullscreen for previews and disables rename and reload without a path', async () => {
    const tabs = useTabsStore()
    tabs.openPreviewByPath('/d/r.pdf', 'pdf')
    tabs.newUntitled('', 'edit')
    await nextTick()
    layOut()
    expect(Object.keys(await menuFor(4))).not.toContain('fullscreen')
    const untitled = await menuFor(5)
    expect([untitled.rename.disabled, untitled.reload.disabled, untitled.copy.disabled]).toEqual([true, true, false])
  })

  it('renames the file on disk; a taken name shows the conflict in the dialog', async () => {
    ;(await menuFor(0)).rename.click()
    await nextTick()
    await nextTick()
    const field = document.querySelector<HTMLInputElement>('.tv-dialog-input')!
    expect([field.value, field.selectionStart, field.selectionEnd]).toEqual(['a.md', 0, 1])
    const confirm = () => document.querySelector<HTMLButtonElement>('.tv-dialog .tv-btn--primary')!.click()
    field.value = 'b.md'
    field.dispatchEvent(new Event('input'))
    confirm()
    await vi.waitFor(() => expect(document.querySelector('.tv-tab-rename-error')?.textContent).toBe('名称冲突'))
    field.value = '  e.md '
    field.dispatchEvent(new Event('input'))
    confirm()
    await vi.waitFor(() => expect(document.querySelector('.tv-dialog')).toBeNull())
    expect(host.files.has('/d/e.md')).toBe(true)
    expect(useTabsStore().tabs[0]).toMatchObject({ path: '/d/e.md', title: 'e.md' })
  })

  it('reloads a clean tab at once and asks first for a dirty one', async () => {
    const tabs = useTabsStore()
    host.files.set('/d/a.md', { content: 'A on disk' })
    ;(await menuFor(0)).reload.click()
    await vi.waitFor(() => expect(tabs.tabs[0].content).toBe('A on disk'))
    expect(wrapper.emitted('reloaded')).toHaveLength(1)
    expect(useToastsStore().items.map((i) => i.text)).toEqual(['已从磁盘刷新'])

    tabs.markDirty(tabs.tabs[0].id, 'mine')
    ;(await menuFor(0)).reload.click()
    await nextTick()
    expect(document.querySelector('.tv-dialog-message')?.textContent).toBe(
      '该文档有未保存的修改，刷新将从磁盘重读并丢弃这些修改。确定继续？',
    )
    expect(tabs.tabs[0].content).toBe('mine')
    document.querySelector<HTMLButtonElement>('.tv-dialog .tv-btn--danger')!.click()
    await vi.waitFor(() => expect(tabs.tabs[0]).toMatchObject({ content: 'A on disk', isDirty: false }))
  })

  it('copies the title, not the path', async () => {
    const writeText = vi.fn().mockResolvedValue(undefined)
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true })
    ;(await menuFor(1)).copy.click()
    await vi.waitFor(() => expect(useToastsStore().items.map((i) => i.text)).toEqual(['已复制文件名']))
    expect(writeText).toHaveBeenCalledWith('b.md')
  })
})

describe('overflow menu', () => {
  it('hovering the last visible tab lists the tabs beyond it; picking one activates it', async () => {
    vi.useFakeTimers()
    try {
      const strip = document.querySelector<HTMLElement>('.tv-tabstrip')!
      strip.getBoundingClientRect = () => new DOMRect(0, 0, 230, 34)
      tabEl(2).dispatchEvent(new MouseEvent('mouseenter'))
      await vi.advanceTimersByTimeAsync(259)
      expect(document.querySelector('.tv-tab-overflow')).toBeNull()
      await vi.advanceTimersByTimeAsync(1)
      const entries = Array.from(document.querySelectorAll<HTMLElement>('.tv-tab-overflow .tv-menu-item'))
      expect(entries.map((e) => e.textContent)).toEqual(['d.md'])
      tabEl(2).dispatchEvent(new MouseEvent('mouseleave'))
      await vi.advanceTimersByTimeAsync(100)
      document.querySelector('.tv-tab-overflow')!.dispatchEvent(new MouseEvent('mouseenter'))
      await vi.advanceTimersByTimeAsync(300)
      useTabsStore().activate(useTabsStore().tabs[0].id)
      entries[0].click()
      await nextTick()
      expect(useTabsStore().activeTab?.title).toBe('d.md')
      expect(document.querySelector('.tv-tab-overflow')).toBeNull()
    } finally {
      vi.useRealTimers()
    }
  })
})

describe('titles', () => {
  it('show the controls of a name escaped: a bidirectional override cannot reorder it', async () => {
    const tabs = useTabsStore()
    host.files.set('/d/invoice\u202Etxt.exe', { content: 'X' })
    host.files.set('/d/\u2066tab\u0009name\u2069.md', { content: 'Y' })
    await tabs.openByPath('/d/invoice\u202Etxt.exe', 'read')
    await tabs.openByPath('/d/\u2066tab\u0009name\u2069.md', 'read')
    await nextTick()
    const shown = [...document.querySelectorAll('.tv-tab-title')].map((el) => el.textContent)
    expect(shown.slice(-2)).toEqual(['invoice\\u{202e}txt.exe', '\\u{2066}tab\\u{9}name\\u{2069}.md'])
  })
})
