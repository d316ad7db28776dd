import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import type { TreeNode } from '@/lib/hostTypes'
import { useSettingsStore } from '@/stores/settings'
import { useWorkspaceStore } from '@/stores/workspace'
import { setLanguage } from '@/i18n'
import { installFakeHost } from '@/testing/fakeHost'
import { unnamedControls } from '@/testing/unnamedControls'
import type { FooterStatus } from './footer'
import { docTemplates } from './templates'
import Welcome from './Welcome.vue'
import WelcomeDesk from './WelcomeDesk.vue'

const status = { version: '1.2.0', state: 'uptodate' as const, latest: '' }
let wrapper: VueWrapper | null = null

beforeEach(() => {
  setActivePinia(createPinia())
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

async function desk(lastPath: string): Promise<VueWrapper> {
  useSettingsStore().update({ recentFiles: [{ path: lastPath, openedAtMs: Date.now() - 1000 }] })
  wrapper = mount(WelcomeDesk, { props: { templates: docTemplates, rail: false, status }, attachTo: document.body })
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
    expect(w.emitted('continue-edit')).toEqual([['/d/report.pdf']])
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
    expect((w.emitted('new-template') as [{ id: string }][]).map(([t]) => t.id)).toEqual(['bid'])
    expect(document.querySelector('.tv-menu')).toBeNull()

    const classic = mount(Welcome, { props: { templates: docTemplates } })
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

describe('WelcomeDesk footer', () => {
  it.each<[FooterStatus, string]>([
    [{ version: '1.2.0', state: 'uptodate', latest: '' }, 'v1.2.0 · 已是最新'],
    [{ version: '1.2.0', state: 'available', latest: '1.3.0' }, 'v1.2.0 · 有新版 v1.3.0'],
    [{ version: '1.2.0', state: 'error', latest: '' }, 'v1.2.0'],
  ])('%j reads %s', async (footer, shown) => {
    useSettingsStore().update({ recentFiles: [] })
    wrapper = mount(WelcomeDesk, { props: { templates: docTemplates, rail: false, status: footer } })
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
    const classic = mount(Welcome, { props: { templates: docTemplates } })
    expect(unnamedControls(classic.element)).toEqual([])
    classic.unmount()
  })
})
