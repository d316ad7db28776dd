import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { dispatchEvent } from '@/shell/events'
import { WINDOW_EVENTS } from '@/shell/window'
import { useEditorStore } from '@/stores/editor'
import { DEFAULT_SETTINGS } from '@/lib/appSettings'
import { useSettingsStore } from '@/stores/settings'
import { useTabsStore } from '@/stores/tabs'
import { installFakeHost, type FakeHost } from '@/testing/fakeHost'
import { useWordImportStore } from '@/wordImport/wordImportStore'
import { useStartup } from './startup'

const engineLoads = vi.hoisted(() => vi.fn((kind: string) => Promise.resolve({ default: { name: kind } })))
vi.mock('@/engines/engineLoaders', () => ({ loadEngine: engineLoads, hasEngine: () => true }))

let host: FakeHost
let startup: ReturnType<typeof useStartup>
beforeEach(() => {
  setActivePinia(createPinia())
  host = installFakeHost({
    '/d/a.md': { content: 'A' },
    '/d/b.md': { content: 'B' },
    '/d/c.md': { content: 'C' },
    '/d/pic.png': { binary: true },
    '/s/1.md': { content: '1' },
  })
  startup = useStartup()
})
afterEach(() => startup.stop())

const tabPaths = () => useTabsStore().tabs.map((t) => t.path)

describe('start-up sequence', () => {
  it('the last queued file ends last and active although restored tabs arrived meanwhile', async () => {
    host.queued = ['/d/a.md', '/d/b.md']
    host.files.set('/s/2.md', { content: '2' })
    host.files.set('/s/3.md', { content: '3' })
    host.session = {
      version: 1,
      tabs: [
        { path: '/s/1.md', title: '1.md', kind: 'md', mode: 'edit', cursorLine: 1, isDirty: false },
        { path: '/s/2.md', title: '2.md', kind: 'md', mode: 'read', cursorLine: 1, isDirty: false },
        { path: '/s/3.md', title: '3.md', kind: 'md', mode: 'read', cursorLine: 1, isDirty: false },
      ],
      activeIndex: 0,
    }
    // The session comes back after the queued files opened.
    const release = host.holdRead('/s/1.md')
    const running = startup.start()
    expect(startup.booting.value).toBe(true)
    await vi.waitFor(() => expect(startup.bootName.value).toBe('a.md'))
    await vi.waitFor(() => expect(tabPaths()).toEqual(['/d/a.md', '/d/b.md']))
    release()
    await running
    expect(tabPaths()).toEqual(['/d/a.md', '/s/1.md', '/s/2.md', '/s/3.md', '/d/b.md'])
    expect(useTabsStore().activeTab?.path).toBe('/d/b.md')
    expect(startup.booting.value).toBe(false)
    // The restored active tab set the mode before the queued file was placed.
    expect(useEditorStore().mode).toBe('edit')
    // The writer starts only now: restoring and placing wrote nothing.
    expect(host.calls('set_session')).toEqual([])
  })

  it('without queued files booting ends at once and the editor takes the setting editorMode', async () => {
    let bootingWhileRestoring: boolean | undefined
    const bridge = window.__tvBridge!
    window.__tvBridge = {
      post: (text: string) => {
        if (JSON.parse(text).cmd === 'get_session') bootingWhileRestoring = startup.booting.value
        return bridge.post(text)
      },
    }
    await startup.start()
    expect(bootingWhileRestoring).toBe(false)
    expect(useSettingsStore().loaded).toBe(true)
    expect(useEditorStore().mode).toBe('split')
  })

  it('a hand-off between subscribing and taking the queue is not lost', async () => {
    host.queued = ['/d/a.md']
    const bridge = window.__tvBridge!
    window.__tvBridge = {
      post: (text: string) => {
        if (JSON.parse(text).cmd === 'take_pending_open_args') dispatchEvent('open-file-args', ['/d/c.md'])
        return bridge.post(text)
      },
    }
    await startup.start()
    await vi.waitFor(() => expect(tabPaths()).toContain('/d/c.md'))
    expect(tabPaths()).toContain('/d/a.md')
  })

  it('files handed over before the settings are in open afterwards, recorded on top of the loaded settings', async () => {
    let releaseSettings!: () => void
    const gate = new Promise<void>((resolve) => (releaseSettings = resolve))
    const bridge = window.__tvBridge!
    window.__tvBridge = {
      post: async (text: string) => {
        const cmd = JSON.parse(text).cmd
        if (cmd === 'get_settings') {
          await gate
          return JSON.stringify({ ok: true, value: { ...DEFAULT_SETTINGS, fontSize: 17 } })
        }
        if (cmd === 'take_pending_open_args') dispatchEvent('open-file-args', ['/d/c.md'])
        return bridge.post(text)
      },
    }
    const running = startup.start()
    await vi.waitFor(() => expect(host.calls('take_pending_open_args')).toHaveLength(1))
    await new Promise((resolve) => setTimeout(resolve, 20))
    expect(host.calls('probe_text_file')).toEqual([])
    releaseSettings()
    await running
    await vi.waitFor(() => expect(tabPaths()).toEqual(['/d/c.md']))
    const settings = useSettingsStore().settings
    expect(settings.fontSize).toBe(17)
    expect(settings.recentFiles.map((f) => f.path)).toEqual(['/d/c.md'])
  })

  it('a picture on the command line opens as a preview in page fullscreen', async () => {
    host.queued = ['/d/pic.png']
    await startup.start()
    expect(useTabsStore().activeTab?.kind).toBe('image')
    expect(useEditorStore().pageFull).toBe(true)
  })

  it.each([
    { queued: ['/d/pic.png', '/d/a.md'], loads: [['md']] },
    { queued: ['/d/a.md', '/d/pic.png'], loads: [] },
    { queued: [], loads: [] },
  ])('the engine of the shown file $queued starts loading before that file is read', async ({ queued, loads }) => {
    engineLoads.mockClear()
    host.queued = queued
    const releases = queued.map((p) => host.holdRead(p))
    const running = startup.start()
    await vi.waitFor(() => expect(useSettingsStore().loaded).toBe(true))
    if (queued.length > 0) expect(tabPaths()).not.toContain(queued.at(-1))
    expect(engineLoads.mock.calls).toEqual(loads)
    for (const release of releases) release()
    await running
  })

  it('a failing queue or session restore leaves the start-up going', async () => {
    window.__tvBridge = { post: () => Promise.reject(new Error('no host')) }
    await startup.start()
    expect(startup.booting.value).toBe(false)
    expect(useSettingsStore().loaded).toBe(true)
  })
})

describe('while the page is up', () => {
  it('a second launch adds its files as new tabs, the last one active', async () => {
    await startup.start()
    await useTabsStore().openByPath('/d/a.md', 'read')
    dispatchEvent('open-file-args', ['/d/b.md', '/d/c.md'])
    await vi.waitFor(() => expect(useTabsStore().activeTab?.path).toBe('/d/c.md'))
    expect(tabPaths()).toEqual(['/d/a.md', '/d/b.md', '/d/c.md'])
  })

  it('a drop notification of the shell opens the dropped files; other drag notifications do nothing', async () => {
    await startup.start()
    dispatchEvent(WINDOW_EVENTS.dragDrop, { type: 'enter', paths: ['/d/b.md'], position: { x: 0, y: 0 } })
    dispatchEvent(WINDOW_EVENTS.dragDrop, { type: 'drop', paths: ['/d/a.md'], position: { x: 0, y: 0 } })
    await vi.waitFor(() => expect(tabPaths()).toEqual(['/d/a.md']))
  })

  it('leaves drops to the Word import dialog while it is open', async () => {
    await startup.start()
    useWordImportStore().open('md')
    dispatchEvent(WINDOW_EVENTS.dragDrop, { type: 'drop', paths: ['/d/a.md'], position: { x: 0, y: 0 } })
    await new Promise((r) => setTimeout(r, 0))
    expect(host.calls('probe_text_file')).toEqual([])
    useWordImportStore().close()
    dispatchEvent(WINDOW_EVENTS.dragDrop, { type: 'drop', paths: ['/d/a.md'], position: { x: 0, y: 0 } })
    await vi.waitFor(() => expect(tabPaths()).toEqual(['/d/a.md']))
  })

  it('leaving the page asks while a tab is dirty; after stop nothing is listened to', async () => {
    await startup.start()
    const tab = await useTabsStore().openByPath('/d/a.md', 'read')
    const leave = () => {
      const event = new Event('beforeunload', { cancelable: true })
      window.dispatchEvent(event)
      return event.defaultPrevented
    }
    expect(leave()).toBe(false)
    useTabsStore().markDirty(tab.id, 'changed')
    expect(leave()).toBe(true)
    startup.stop()
    expect(leave()).toBe(false)
    dispatchEvent('open-file-args', ['/d/b.md'])
    await Promise.resolve()
    expect(host.calls('probe_text_file').map((a) => a.path)).not.toContain('/d/b.md')
  })

  it('a page unload sends a settings change still waiting for its delay at once', async () => {
    await startup.start()
    useSettingsStore().update({ editorMode: 'split' })
    window.dispatchEvent(new Event('pagehide'))
    expect(host.calls('set_settings').map((a) => (a.settings as { editorMode: string }).editorMode)).toEqual(['split'])
  })
})
