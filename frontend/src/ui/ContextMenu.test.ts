import { afterEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import ContextMenu from './ContextMenu.vue'
import { MENU_SEP, tidyMenu, type MenuItem } from './menuItem'

let wrapper: VueWrapper | null = null
afterEach(() => {
  wrapper?.unmount()
  wrapper = null
  vi.restoreAllMocks()
  document.body.innerHTML = ''
})

const items: MenuItem<string>[] = [
  { kind: 'item', id: 'open', label: 'Open', shortcut: 'Enter', action: 'open' },
  { kind: 'item', id: 'off', label: 'Off', disabled: true, action: 'off' },
  MENU_SEP,
  {
    kind: 'sub',
    id: 'copy',
    label: 'Copy',
    children: [
      { kind: 'item', id: 'copy-a', label: 'A', checked: true, action: 'a' },
      MENU_SEP,
      { kind: 'item', id: 'copy-b', label: 'B', action: 'b' },
    ],
  },
  { kind: 'item', id: 'delete', label: 'Delete', danger: true, action: 'delete' },
]
const copyB = (items[3] as Extract<MenuItem<string>, { kind: 'sub' }>).children[2]

const key = (name: string) =>
  (document.activeElement ?? document.body).dispatchEvent(new KeyboardEvent('keydown', { key: name, bubbles: true, cancelable: true }))

async function openMenu(at: { x: number; y: number } | null = { x: 40, y: 30 }, checks = false) {
  const menu = mount(ContextMenu<string>, { props: { items, at, checks }, attachTo: document.body })
  wrapper = menu
  await flushPromises()
  return menu
}

describe('ContextMenu', () => {
  it('draws actions, separators and a sub-menu head; a disabled row is not chosen', async () => {
    const menu = await openMenu()
    expect(menu.findAll('[role="menuitem"]').map((r) => r.attributes('data-tv-item'))).toEqual(['open', 'off', 'copy', 'delete'])
    expect(menu.findAll('.tv-menu > .tv-menu-sep')).toHaveLength(1)
    expect(menu.find('[data-tv-item="open"] .tv-menu-key').text()).toBe('Enter')
    expect(menu.find('[data-tv-item="delete"]').classes()).toContain('tv-menu-item--danger')
    expect(menu.find('.tv-menu-icon').exists()).toBe(false)
    await menu.find('[data-tv-item="off"]').trigger('click')
    await menu.find('[data-tv-item="open"]').trigger('click')
    expect(menu.emitted('select')).toEqual([[items[0]]])
  })

  it('keeps a menu opened near the bottom right corner 6 px inside the window', async () => {
    window.innerWidth = 800
    window.innerHeight = 600
    vi.spyOn(HTMLElement.prototype, 'offsetWidth', 'get').mockReturnValue(180)
    vi.spyOn(HTMLElement.prototype, 'offsetHeight', 'get').mockReturnValue(240)
    const menu = await openMenu({ x: 790, y: 590 })
    expect(menu.find('.tv-menu').attributes('style')).toBe('left: 614px; top: 354px;')
    await menu.setProps({ at: { x: 2, y: 3 } })
    await flushPromises()
    expect(menu.find('.tv-menu').attributes('style')).toBe('left: 6px; top: 6px;')
    await menu.setProps({ at: null })
    expect(menu.find('.tv-menu').exists()).toBe(false)
  })

  it('opens a sub-menu on hover with check marks, and chooses from it', async () => {
    const menu = await openMenu({ x: 10, y: 10 }, true)
    await menu.find('.tv-menu-group').trigger('pointerenter')
    await flushPromises()
    const sub = menu.find('.tv-menu-sub')
    expect(sub.findAll('button').map((b) => [b.text(), b.find('svg').exists()])).toEqual([
      ['A', true],
      ['B', false],
    ])
    await sub.find('[data-tv-item="copy-b"]').trigger('click')
    expect(menu.emitted('select')).toEqual([[copyB]])
    await menu.find('.tv-menu-group').trigger('pointerleave')
    expect(menu.find('.tv-menu-sub').exists()).toBe(false)
  })

  it('moves with the arrow keys over usable rows, enters the sub-menu and chooses with Enter', async () => {
    const menu = await openMenu()
    const lit = () => menu.findAll('.tv-menu-item--active').map((r) => r.attributes('data-tv-item'))
    key('ArrowDown')
    await flushPromises()
    expect(lit()).toEqual(['open'])
    key('ArrowDown')
    await flushPromises()
    expect(lit()).toEqual(['copy'])
    key('ArrowUp')
    key('ArrowUp')
    await flushPromises()
    expect(lit()).toEqual(['delete'])
    key('ArrowUp')
    key('ArrowRight')
    await flushPromises()
    expect(lit()).toEqual(['copy', 'copy-a'])
    key('ArrowDown')
    await flushPromises()
    expect(lit()).toEqual(['copy', 'copy-b'])
    key('Enter')
    expect(menu.emitted('select')).toEqual([[copyB]])
    key('ArrowLeft')
    await flushPromises()
    expect(menu.find('.tv-menu-sub').exists()).toBe(false)
    expect(menu.emitted('close')).toBeUndefined()
  })

  it('Home and End go to the first and last usable row, past headings and disabled rows, in either level', async () => {
    const rows: MenuItem<string>[] = [
      { kind: 'label', id: 'title', label: 'Title', tone: 'own-title' },
      { kind: 'item', id: 'gone', label: 'Gone', disabled: true, action: 'gone' },
      { kind: 'item', id: 'first', label: 'First', action: 'first' },
      MENU_SEP,
      { kind: 'label', id: 'group', label: 'Group' },
      {
        kind: 'sub',
        id: 'more',
        label: 'More',
        children: [
          { kind: 'item', id: 'm1', label: 'M1', action: 'm1' },
          { kind: 'item', id: 'm2', label: 'M2', action: 'm2' },
          { kind: 'item', id: 'm3', label: 'M3', disabled: true, action: 'm3' },
        ],
      },
      { kind: 'item', id: 'last', label: 'Last', action: 'last' },
      { kind: 'item', id: 'off', label: 'Off', disabled: true, action: 'off' },
    ]
    const menu = mount(ContextMenu<string>, { props: { items: rows, at: { x: 10, y: 10 } }, attachTo: document.body })
    wrapper = menu
    await flushPromises()
    const lit = () => menu.findAll('.tv-menu-item--active').map((r) => r.attributes('data-tv-item'))
    const steps: [string, string[]][] = [
      ['End', ['last']],
      ['Home', ['first']],
      ['ArrowDown', ['more']],
      ['ArrowRight', ['more', 'm1']],
      ['End', ['more', 'm2']],
      ['Home', ['more', 'm1']],
      ['ArrowLeft', ['more']],
      ['End', ['last']],
    ]
    for (const [name, want] of steps) {
      key(name)
      await flushPromises()
      expect(lit(), name).toEqual(want)
    }
    // Headings are drawn dim, are no menu rows and choose nothing.
    expect(menu.findAll('.tv-menu-heading').map((h) => h.text())).toEqual(['Title', 'Group'])
    expect(menu.find('[data-tv-label="title"]').classes()).toContain('own-title')
    expect(menu.findAll('[role="menuitem"]').map((r) => r.attributes('data-tv-item'))).toEqual(['gone', 'first', 'more', 'last', 'off'])
    await menu.find('[data-tv-label="title"]').trigger('click')
    key('Enter')
    expect(menu.emitted('select')).toEqual([[rows[6]]])
  })

  it('asks to close on Escape or a press outside, not on a press inside, and stops listening once closed', async () => {
    const menu = await openMenu()
    menu.find('.tv-menu').element.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }))
    expect(menu.emitted('close')).toBeUndefined()
    document.body.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }))
    key('Escape')
    expect(menu.emitted('close')).toHaveLength(2)
    await menu.setProps({ at: null })
    key('Escape')
    key('ArrowDown')
    document.body.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }))
    expect(menu.emitted('close')).toHaveLength(2)
  })

  it('tidies separators at the ends and in runs', () => {
    const a: MenuItem<string> = { kind: 'item', id: 'a', label: 'A', action: 'a' }
    expect(tidyMenu([MENU_SEP, a, MENU_SEP, MENU_SEP, a, MENU_SEP])).toEqual([a, MENU_SEP, a])
  })
})
