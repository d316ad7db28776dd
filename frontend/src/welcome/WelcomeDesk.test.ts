import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { defineComponent, h, type Component } from 'vue'
import { createPinia, setActivePinia } from 'pinia'
import type { TreeNode } from '@/lib/hostTypes'
import { useSettingsStore } from '@/stores/settings'
import { useWorkspaceStore } from '@/stores/workspace'
import { setLanguage } from '@/i18n'
import { installFakeHost } from '@/testing/fakeHost'
import { unnamedControls } from '@/testing/unnamedControls'
import { DESK_ACTIONS, type DeskActions } from './deskActions'
import type { FooterStatus } from './footer'
import { docTemplates } from './templates'
import Welcome from './Welcome.vue'
import WelcomeDesk from './WelcomeDesk.vue'

const status = { version: '1.2.0', state: 'uptodate' as const, latest: '' }
let wrapper: VueWrapper | null = null
let actions: { [K in keyof DeskActions]: ReturnType<typeof vi.fn> }
// What the main screen gives the welcome screens; the tests read what a row called.
const withActions = () => ({ provide: { [DESK_ACTIONS as symbol]: actions } })

beforeEach(() => {
  setActivePinia(createPinia())
  actions = {
    openWorkspace: vi.fn(),
    createWorkspace: vi.fn(),
    switchWorkspace: vi.fn(),
    openFile: vi.fn(),
    newFromTemplate: vi.fn(),
    newOfKernel: vi.fn(),
    openRecent: vi.fn(),
    previewRecent: vi.fn(),
    continueEditing: vi.fn(),
    search: vi.fn(),
    openPetSettings: vi.fn(),
  }
  installFakeHost({
    '/d/notes.md': { content: '# 周报\n\n本周完成了三件事。' },
    '/d/huge.md': { content: 'x', size: 300_000, mtimeMs: Date.now() - 120_000 },
    '/d/report.pdf': { binary: true },
  })
})
afterEach(() => {
  wrapper?.unmount()
  wrapper = null
})

async function desk(lastPath: string | null, petView?: Component): Promise<VueWrapper> {
  useSettingsStore().update({ recentFiles: lastPath ? [{ path: lastPath, openedAtMs: Date.now() - 1000 }] : [] })
  wrapper = mount(WelcomeDesk, {
    props: { templates: docTemplates, rail: false, status, petView },
    attachTo: document.body,
    global: withActions(),
  })
  await flushPromises()
  await flushPromises()
  return wrapper
}

const meta = (w: VueWrapper) => w.find('[data-tv-doc-meta]').text()

describe('WelcomeDesk continue card', () => {
  it('a small text file shows its excerpt, heading and counts', async () => {
    const w = await desk('/d/notes.md')
    expect(w.find('[data-tv-excerpt]').text()).toBe('周报 本周完成了三件事。')
    expect(w.find('.paper-title').text()).toBe('周报')
    expect(meta(w)).toContain('11 字')
    expect(w.find('[data-tv-continue]').text()).toBe('继续写作')
  })

  it('a file over 256 KiB shows only its size and edit time', async () => {
    const w = await desk('/d/huge.md')
    expect(w.find('[data-tv-excerpt]').text()).toBe('暂无正文摘要')
    expect(meta(w)).toMatch(/^2 分钟前编辑\s*292 KB$/)
    expect(w.find('.paper-title').text()).toBe('huge')
  })

  it('a pdf shows no facts and continues as viewing', async () => {
    const w = await desk('/d/report.pdf')
    expect(w.find('[data-tv-excerpt]').text()).toBe('暂无正文摘要')
    expect(meta(w)).toBe('')
    expect(w.find('[data-tv-continue]').text()).toBe('继续查阅')
    await w.find('[data-tv-continue]').trigger('click')
    expect(actions.continueEditing.mock.calls).toEqual([['/d/report.pdf']])
  })
})

describe('WelcomeDesk workspace card', () => {
  const file = (i: number): TreeNode => ({ name: `f${i}.md`, path: `/ws/f${i}.md`, kind: 'file', children: null, size: 1, mtimeMs: null })

  it.each([
    [100, '100 个文件 · 100 B', null],
    [60_500, '≥59,999 个文件 · 58 KB', '文件过多，统计只覆盖前 6 万个节点'],
  ])('a tree of %d files reads %j', async (count, figures, tooltip) => {
    const ws = useWorkspaceStore()
    ws.root = '/ws'
    ws.tree = { name: 'ws', path: '/ws', kind: 'dir', children: Array.from({ length: count }, (_, i) => file(i)), size: null, mtimeMs: null }
    const w = await desk('/d/notes.md')
    const line = w.find('[data-tv-ws-figures]')
    expect(line.text().replace(/\s+/g, ' ')).toBe(figures)
    expect(line.attributes('title') ?? null).toBe(tooltip)
    expect(w.find('[data-tv-streak]').text()).toBe('今天还没有改动')
  })

  it('the template menu offers every template but the blank one; the classic screen all three', async () => {
    const w = await desk('/d/notes.md')
    expect(w.find('[data-tv-tile="tpl"] .tile-sub').text()).toBe('笔记模板 · 方案骨架')
    await w.find('[data-tv-tile="tpl"]').trigger('click')
    const items = [...document.querySelectorAll('.tv-menu [data-tv-item]')].map((e) => e.textContent?.trim())
    expect(items).toEqual(['笔记模板', '方案骨架'])
    ;(document.querySelector('.tv-menu [data-tv-item="bid"]') as HTMLElement).click()
    await flushPromises()
    expect(actions.newFromTemplate.mock.calls.map(([t]) => t.id)).toEqual(['bid'])
    expect(document.querySelector('.tv-menu')).toBeNull()

    const classic = mount(Welcome, { props: { templates: docTemplates }, global: withActions() })
    expect(classic.findAll('[data-tv-template]').map((b) => b.text())).toEqual(['空白文档', '笔记模板', '方案骨架'])
    classic.unmount()
  })
})

describe('WelcomeDesk menus', () => {
  it('the press that closes one menu opens neither; a later press on the switch opens its menu', async () => {
    vi.useFakeTimers({ toFake: ['Date'] })
    try {
      useWorkspaceStore().root = '/ws'
      const w = await desk('/d/notes.md')
      const menuItems = () => [...document.querySelectorAll('.tv-menu [data-tv-item]')].map((e) => e.getAttribute('data-tv-item'))
      await w.find('[data-tv-tile="tpl"]').trigger('click')
      expect(menuItems()).toEqual(['note', 'bid'])

      const switcher = w.find('[data-tv-ws-switch]')
      switcher.element.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }))
      await switcher.trigger('click')
      expect(menuItems()).toEqual([])

      vi.setSystemTime(Date.now() + 300)
      await switcher.trigger('click')
      await flushPromises()
      expect(menuItems()).toEqual(['current', 'open-other'])
    } finally {
      vi.useRealTimers()
    }
  })
})

describe('the welcome screens run their actions', () => {
  const menuRow = (id: string) => document.querySelector(`.tv-menu [data-tv-item=${JSON.stringify(id)}]`) as HTMLElement
  async function openSwitchMenu(w: VueWrapper): Promise<void> {
    await w.find('[data-tv-ws-switch]').trigger('click')
    await flushPromises()
  }
  // A mascot that raises the events the desk's corner listens to.
  const pet = defineComponent({
    props: { placement: String, continueName: String },
    emits: ['continue', 'action'],
    setup: (_, { emit }) => () =>
      h('div', [
        h('button', { 'data-pet-continue': '', onClick: () => emit('continue') }),
        h('button', { 'data-pet-focus': '', onClick: () => emit('action', 'focus') }),
        h('button', { 'data-pet-settings': '', onClick: () => emit('action', 'settings') }),
      ]),
  })

  it.each<[string, string | null, (w: VueWrapper) => Promise<unknown>, keyof DeskActions, unknown[]]>([
    ['the continue button', '/d/notes.md', (w) => w.find('[data-tv-continue]').trigger('click'), 'continueEditing', ['/d/notes.md']],
    ['a click on the paper', '/d/notes.md', (w) => w.find('[data-tv-paper]').trigger('click'), 'continueEditing', ['/d/notes.md']],
    ['Space on the paper', '/d/notes.md', (w) => w.find('[data-tv-paper]').trigger('keydown', { key: ' ' }), 'continueEditing', ['/d/notes.md']],
    ['the preview button', '/d/notes.md', (w) => w.find('[data-tv-preview]').trigger('click'), 'previewRecent', ['/d/notes.md']],
    ['the empty continue card: open a file', null, (w) => w.find('[data-tv-card="continue"] .btn-primary').trigger('click'), 'openFile', []],
    ['the empty continue card: open a folder', null, (w) => w.find('[data-tv-card="continue"] .btn:not(.btn-primary)').trigger('click'), 'openWorkspace', []],
    ['the new card\'s open link', '/d/notes.md', (w) => w.find('[data-tv-card="new"] .link').trigger('click'), 'openFile', []],
    ['the Markdown tile', '/d/notes.md', (w) => w.find('[data-tv-tile="md"]').trigger('click'), 'newOfKernel', ['md']],
    ['the Quiltdoc tile', '/d/notes.md', (w) => w.find('[data-tv-tile="qd"]').trigger('click'), 'newOfKernel', ['qd']],
    ['the text tile', '/d/notes.md', (w) => w.find('[data-tv-tile="code"]').trigger('click'), 'newOfKernel', ['code']],
    ['the open-workspace tile', '/d/notes.md', (w) => w.find('[data-tv-tile="open-ws"]').trigger('click'), 'openWorkspace', []],
    ['the new-workspace tile', '/d/notes.md', (w) => w.find('[data-tv-tile="new-ws"]').trigger('click'), 'createWorkspace', []],
    ['a recent row', '/d/notes.md', (w) => w.find('[data-tv-card="recent"] .row').trigger('click'), 'openRecent', ['/d/notes.md']],
    ['the search button', '/d/notes.md', (w) => w.find('[data-tv-desk-search]').trigger('click'), 'search', []],
    ['the workspace card without a workspace', '/d/notes.md', (w) => w.find('[data-tv-card="workspace"] .card-empty .btn').trigger('click'), 'openWorkspace', []],
    ['the mascot\'s continue', '/d/notes.md', (w) => w.find('[data-pet-continue]').trigger('click'), 'continueEditing', ['/d/notes.md']],
    ['the mascot\'s settings', '/d/notes.md', (w) => w.find('[data-pet-settings]').trigger('click'), 'openPetSettings', []],
  ])('%s', async (_name, last, press, action, args) => {
    const w = await desk(last, pet)
    await press(w)
    await flushPromises()
    expect(Object.entries(actions).filter(([, fn]) => fn.mock.calls.length)).toEqual([[action, actions[action]]])
    expect(actions[action].mock.calls).toEqual([args])
  })

  it('the mascot\'s other actions are not the desk\'s', async () => {
    const w = await desk('/d/notes.md', pet)
    await w.find('[data-pet-focus]').trigger('click')
    expect(Object.values(actions).every((fn) => fn.mock.calls.length === 0)).toBe(true)
  })

  it('the workspace switch menu switches to another workspace or opens one; the current row does nothing', async () => {
    useWorkspaceStore().root = '/ws'
    useSettingsStore().update({ recentWorkspaces: ['/ws', '/home/me/other'] })
    const w = await desk('/d/notes.md')

    await openSwitchMenu(w)
    menuRow('current').click()
    await flushPromises()
    expect(Object.values(actions).every((fn) => fn.mock.calls.length === 0)).toBe(true)

    vi.useFakeTimers({ toFake: ['Date'] })
    try {
      vi.setSystemTime(Date.now() + 300)
      await openSwitchMenu(w)
      menuRow('others').closest('[data-tv-menu-row]')!.dispatchEvent(new Event('pointerenter'))
      await flushPromises()
      menuRow('/home/me/other').click()
      await flushPromises()
      expect(actions.switchWorkspace.mock.calls).toEqual([['/home/me/other']])
      expect(document.querySelector('.tv-menu')).toBeNull()

      vi.setSystemTime(Date.now() + 600)
      await openSwitchMenu(w)
      menuRow('open-other').click()
      await flushPromises()
      expect(actions.openWorkspace.mock.calls).toEqual([[]])
    } finally {
      vi.useRealTimers()
    }
  })

  it.each<[string, string, keyof DeskActions, unknown[]]>([
    ['open a workspace', '[data-tv-action="open-workspace"]', 'openWorkspace', []],
    ['create a workspace', '[data-tv-action="create-workspace"]', 'createWorkspace', []],
    ['open a file', '[data-tv-action="open-file"]', 'openFile', []],
    ['a template', '[data-tv-template="note"]', 'newFromTemplate', [docTemplates.find((tpl) => tpl.id === 'note')]],
    ['a recent row', '.tv-welcome-recent-row', 'openRecent', ['/d/notes.md']],
  ])('the classic screen: %s', async (_name, selector, action, args) => {
    useSettingsStore().update({ recentFiles: [{ path: '/d/notes.md', openedAtMs: Date.now() - 1000 }] })
    wrapper = mount(Welcome, { props: { templates: docTemplates }, global: withActions() })
    await wrapper.find(selector).trigger('click')
    expect(Object.entries(actions).filter(([, fn]) => fn.mock.calls.length)).toEqual([[action, actions[action]]])
    expect(actions[action].mock.calls).toEqual([args])
  })
})

describe('WelcomeDesk footer', () => {
  it.each<[FooterStatus, string]>([
    [{ version: '1.2.0', state: 'uptodate', latest: '' }, 'v1.2.0 · 已是最新'],
    [{ version: '1.2.0', state: 'available', latest: '1.3.0' }, 'v1.2.0 · 有新版 v1.3.0'],
    [{ version: '1.2.0', state: 'error', latest: '' }, 'v1.2.0'],
  ])('%j reads %s', async (footer, shown) => {
    useSettingsStore().update({ recentFiles: [] })
    wrapper = mount(WelcomeDesk, { props: { templates: docTemplates, rail: false, status: footer }, global: withActions() })
    expect(wrapper.find('[data-tv-desk-version]').text()).toBe(shown)
  })
})

describe('WelcomeDesk for screen readers', () => {
  afterEach(() => setLanguage('zh-CN'))

  it.each(['zh-CN', 'en-US'])('every control and the workspace picture of the desk and the classic screen have a name in %s', async (language) => {
    useSettingsStore().update({ language })
    useWorkspaceStore().root = '/ws'
    const w = await desk('/d/notes.md')
    expect(unnamedControls(w.element)).toEqual([])
    const bar = w.find('.ws-bar[role="img"]')
    expect(bar.exists()).toBe(true)
    expect(bar.attributes('aria-label')).toBe(language === 'en-US' ? 'Files of the workspace by kind' : '工作区文件的类型构成')
    const classic = mount(Welcome, { props: { templates: docTemplates }, global: withActions() })
    expect(unnamedControls(classic.element)).toEqual([])
    classic.unmount()
  })
})
