import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { nextTick } from 'vue'
import { useEditorStore } from '@/stores/editor'
import { useTabsStore, type DocumentTab } from '@/stores/tabs'
import { installFakeHost, type FakeHost } from '@/testing/fakeHost'
import {
  applyRestoredMode,
  buildSnapshot,
  restoreSession,
  restoreTab,
  saveSession,
  SESSION_SAVE_DELAY_MS,
  watchSession,
  type SessionSnapshot,
  type SessionTab,
} from './session'

let host: FakeHost
beforeEach(() => {
  setActivePinia(createPinia())
  host = installFakeHost({ '/d/a.md': { content: 'disk A' }, '/d/b.txt': { content: 'disk B', encoding: 'utf-16le' } })
})
afterEach(() => vi.useRealTimers())

const stored = (fields: Partial<SessionTab>): SessionTab => ({
  path: '/d/a.md',
  title: 'a.md',
  kind: 'md',
  mode: 'read',
  cursorLine: 1,
  isDirty: false,
  ...fields,
})

const session = (tabs: unknown, activeIndex: unknown = 0, version: unknown = 1) => ({ version, tabs, activeIndex })

const pick = (tab: DocumentTab | undefined) =>
  tab && {
    path: tab.path,
    title: tab.title,
    kind: tab.kind,
    mode: tab.mode,
    content: tab.content,
    savedContent: tab.savedContent,
    isDirty: tab.isDirty,
    encoding: tab.encoding,
    draftPath: tab.draftPath,
  }

describe('buildSnapshot', () => {
  it('carries text only for dirty tabs, a draft path only when set, and the active index', () => {
    const tabs = useTabsStore()
    const clean = tabs.openFile(
      { path: '/d/a.md', content: 'x', encoding: 'utf-8', hadBom: false, isUtf8: true, hadDecodeErrors: false, size: 1, mtimeMs: 0 },
      'split',
    )
    const draft = tabs.newUntitled('', 'edit', 'md', '', { draftPath: '/w/imported.md' })
    tabs.markDirty(draft.id, '# hi')
    expect(buildSnapshot(tabs.tabs, clean.id)).toEqual({
      version: 1,
      tabs: [
        { path: '/d/a.md', title: 'a.md', kind: 'md', mode: 'split', cursorLine: 1, isDirty: false },
        {
          path: null,
          title: '未命名.md',
          kind: 'md',
          mode: 'edit',
          cursorLine: 1,
          isDirty: true,
          draftPath: '/w/imported.md',
          content: '# hi',
          savedContent: '',
        },
      ],
      activeIndex: 0,
    })
    expect(buildSnapshot(tabs.tabs, 'tab-gone').activeIndex).toBeNull()
  })
})

describe('restoreTab', () => {
  const READ_A = { path: '/d/a.md', content: 'disk A', encoding: 'utf-8', hadBom: false, isUtf8: true, hadDecodeErrors: false, size: 6, mtimeMs: 0 }
  const cases: Array<{ name: string; tab: unknown; read: typeof READ_A | null; expect: ReturnType<typeof pick> | null }> = [
    {
      name: 'a readable clean file reopens with the disk text and its mode',
      tab: stored({}),
      read: READ_A,
      expect: { path: '/d/a.md', title: 'a.md', kind: 'md', mode: 'read', content: 'disk A', savedContent: 'disk A', isDirty: false, encoding: 'utf-8', draftPath: null },
    },
    {
      name: 'a readable dirty file takes the stored draft over the disk text',
      tab: stored({ isDirty: true, content: 'draft', savedContent: 'old' }),
      read: READ_A,
      expect: { path: '/d/a.md', title: 'a.md', kind: 'md', mode: 'read', content: 'draft', savedContent: 'old', isDirty: true, encoding: 'utf-8', draftPath: null },
    },
    {
      name: 'without a stored saved text the disk text is the saved one',
      tab: stored({ isDirty: true, content: 'draft', mode: undefined }),
      read: READ_A,
      expect: { path: '/d/a.md', title: 'a.md', kind: 'md', mode: 'split', content: 'draft', savedContent: 'disk A', isDirty: true, encoding: 'utf-8', draftPath: null },
    },
    {
      name: 'a dirty tab whose file is gone comes back dirty with its text, as utf-8',
      tab: stored({ path: '/gone/x.md', title: 'x.md', isDirty: true, content: 'kept', savedContent: 'base', mode: 'split' }),
      read: null,
      expect: { path: '/gone/x.md', title: 'x.md', kind: 'md', mode: 'split', content: 'kept', savedContent: 'base', isDirty: true, encoding: 'utf-8', draftPath: null },
    },
    {
      name: 'a gone file without kind, mode or title comes back as text named by its path',
      tab: { path: '/gone/notes', isDirty: true, content: 'kept' },
      read: null,
      expect: { path: '/gone/notes', title: 'notes', kind: 'text', mode: 'edit', content: 'kept', savedContent: 'kept', isDirty: true, encoding: 'utf-8', draftPath: null },
    },
    { name: 'a clean tab whose file is gone is dropped', tab: stored({}), read: null, expect: null },
    { name: 'a dirty tab without text whose file is gone is dropped', tab: stored({ isDirty: true }), read: null, expect: null },
    {
      name: 'a dirty untitled md draft comes back untitled with its title and draft path',
      tab: stored({ path: null, title: '导入.md', isDirty: true, content: '# t', mode: undefined, draftPath: '/w/导入.md' }),
      read: null,
      expect: { path: null, title: '导入.md', kind: 'md', mode: 'edit', content: '# t', savedContent: '', isDirty: true, encoding: 'utf-8', draftPath: '/w/导入.md' },
    },
    {
      name: 'a dirty untitled code draft keeps its default title',
      tab: { path: null, kind: 'code', mode: 'edit', isDirty: true, content: 'x = 1' },
      read: null,
      expect: { path: null, title: '未命名.txt', kind: 'code', mode: 'edit', content: 'x = 1', savedContent: '', isDirty: true, encoding: 'utf-8', draftPath: null },
    },
    { name: 'a clean untitled tab is dropped', tab: stored({ path: null, title: '未命名.md' }), read: null, expect: null },
    { name: 'a dirty untitled html tab is dropped', tab: stored({ path: null, kind: 'html', isDirty: true, content: '<p>' }), read: null, expect: null },
    {
      name: 'a preview reopens by path',
      tab: stored({ path: '/d/r.pdf', title: 'r.pdf', kind: 'pdf' }),
      read: null,
      expect: { path: '/d/r.pdf', title: 'r.pdf', kind: 'pdf', mode: 'read', content: '', savedContent: '', isDirty: false, encoding: 'utf-8', draftPath: null },
    },
    { name: 'a preview without a path is dropped', tab: stored({ path: null, kind: 'docx' }), read: null, expect: null },
    { name: 'a record that is no object is dropped', tab: 'junk', read: null, expect: null },
  ]
  it.each(cases)('$name', ({ tab, read, expect: want }) => {
    const id = restoreTab(tab, read)
    const tabs = useTabsStore()
    if (want === null) {
      expect(id).toBeNull()
      expect(tabs.tabs).toEqual([])
    } else {
      expect(pick(tabs.tabs.find((t) => t.id === id))).toEqual(want)
    }
  })

  it('a stored dirty tab whose path is already open reuses that tab and makes it dirty', () => {
    const tabs = useTabsStore()
    const open = tabs.openFile(READ_A, 'edit')
    const id = restoreTab(stored({ isDirty: true, content: 'draft', savedContent: 'old', cursorLine: 9 }), READ_A)
    expect(id).toBe(open.id)
    expect(tabs.tabs).toHaveLength(1)
    expect(pick(tabs.tabs[0])).toMatchObject({ mode: 'edit', content: 'draft', savedContent: 'old', isDirty: true })
    expect(tabs.tabs[0].cursorLine).toBe(9)
  })
})

describe('restoreSession', () => {
  it.each([
    ['no snapshot', null],
    ['version 2', session([stored({})], 0, 2)],
    ['tabs not an array', session({ 0: stored({}) })],
    ['no tabs', session([])],
    ['not an object', [1, 2]],
  ])('%s restores nothing', async (_name, snapshot) => {
    host.session = snapshot
    expect(await restoreSession()).toEqual({ restored: false, activeTab: null })
    expect(useTabsStore().tabs).toEqual([])
    expect(host.calls('read_file')).toEqual([])
  })

  it('a failing get_session restores nothing', async () => {
    window.__tvBridge = { post: () => Promise.reject(new Error('down')) }
    expect(await restoreSession()).toEqual({ restored: false, activeTab: null })
  })

  it('reopens in stored order, authorises folders before reading, and activates the stored index', async () => {
    host.session = session(
      [
        stored({ path: '/d/b.txt', title: 'b.txt', kind: 'code', mode: 'edit', cursorLine: 12 }),
        stored({ path: '/d/r.docx', title: 'r.docx', kind: 'docx' }),
        stored({ path: null, title: '未命名.md', kind: 'md', isDirty: true, content: 'untitled draft', mode: 'split' }),
        stored({ path: '/gone.md', title: 'gone.md' }),
        stored({ mode: 'split' }),
      ],
      2,
    )
    const result = await restoreSession()
    const tabs = useTabsStore()
    expect(tabs.tabs.map((t) => t.title)).toEqual(['b.txt', 'r.docx', '未命名.md', 'a.md'])
    expect(result.restored).toBe(true)
    expect(result.activeTab?.title).toBe('未命名.md')
    expect(tabs.activeTab?.content).toBe('untitled draft')
    expect(tabs.tabs[0]).toMatchObject({ encoding: 'utf-16le', cursorLine: 12 })
    // Previews are not read; every readable folder was authorised before its read.
    expect(host.calls('read_file').map((a) => a.path).sort()).toEqual(['/d/a.md', '/d/b.txt', '/gone.md'])
    const order = host.sent.map((r) => `${r.cmd}:${r.args.dir ?? r.args.path ?? ''}`)
    expect(order.indexOf('allow_asset_dir:/d')).toBeLessThan(order.indexOf('read_file:/d/a.md'))
  })

  it.each([
    ['past the end', 7],
    ['pointing at a dropped tab', 1],
    ['not a number', '0'],
  ])('an active index %s leaves the last opened tab active and answers no active tab', async (_name, index) => {
    host.session = session([stored({}), stored({ path: '/gone.md' }), stored({ path: '/d/b.txt', kind: 'code' })], index)
    const result = await restoreSession()
    expect(result).toEqual({ restored: true, activeTab: null })
    expect(useTabsStore().activeTab?.path).toBe('/d/b.txt')
  })

  it('the restored mode reaches the editor, except for previews and missing tabs', () => {
    const editor = useEditorStore()
    const tabs = useTabsStore()
    editor.setMode('split')
    applyRestoredMode(null)
    applyRestoredMode(tabs.openPreviewByPath('/d/r.pdf', 'pdf'))
    expect(editor.mode).toBe('split')
    applyRestoredMode(tabs.newUntitled('', 'read'))
    expect(editor.mode).toBe('read')
  })

  it('what saveSession stores comes back the same after a restart', async () => {
    const tabs = useTabsStore()
    await tabs.openByPath('/d/a.md', 'read')
    const edited = await tabs.openByPath('/d/b.txt', 'edit')
    tabs.markDirty(edited.id, 'disk B, edited')
    const untitled = tabs.newUntitled('', 'split')
    tabs.markDirty(untitled.id, 'new text')
    tabs.activate(edited.id)
    const before = tabs.tabs.map(pick)
    await saveSession()
    expect(JSON.stringify(host.session)).not.toContain('disk A')

    setActivePinia(createPinia())
    const result = await restoreSession()
    expect(useTabsStore().tabs.map(pick)).toEqual(before.map((t) => ({ ...t, encoding: t?.path === '/d/b.txt' ? 'utf-16le' : 'utf-8' })))
    expect(result.activeTab?.path).toBe('/d/b.txt')
  })
})

describe('saveSession', () => {
  async function threeTabs() {
    const tabs = useTabsStore()
    await tabs.openByPath('/d/a.md', 'read')
    const dirty = tabs.newUntitled('draft', 'edit')
    await tabs.openByPath('/d/b.txt', 'edit')
    return { tabs, dirty }
  }

  it('with dropDirty leaves out dirty tabs; the active one gone gives no active index', async () => {
    const { tabs, dirty } = await threeTabs()
    tabs.activate(dirty.id)
    await saveSession({ dropDirty: true })
    const snapshot = host.session as SessionSnapshot
    expect(snapshot.tabs.map((t) => t.path)).toEqual(['/d/a.md', '/d/b.txt'])
    expect(snapshot.activeIndex).toBeNull()
    // The index refers to the filtered list.
    tabs.activate(tabs.tabs[2].id)
    await saveSession({ dropDirty: true })
    expect((host.session as SessionSnapshot).activeIndex).toBe(1)
  })

  it('sends the tabs\' texts beside the request, not inside its JSON, and the host keeps them in their tabs', async () => {
    const tabs = useTabsStore()
    await tabs.openByPath('/d/a.md', 'edit')
    const big = '长文 "quoted"\n'.repeat(20_000)
    tabs.markDirty(tabs.tabs[0].id, big)
    tabs.newUntitled('small draft', 'edit')
    const bridge = window.__tvBridge!
    const texts: string[] = []
    window.__tvBridge = { post: (text: string, strings?: string[]) => (texts.push(text), bridge.post(text, strings)) }
    await saveSession()
    const request = texts.find((t) => JSON.parse(t).cmd === 'set_session')!
    expect(request).not.toContain('长文')
    expect(request.length).toBeLessThan(2_000)
    expect((host.session as SessionSnapshot).tabs.map((t) => [t.content?.length, t.savedContent])).toEqual([
      [big.length, 'disk A'],
      [11, 'small draft'],
    ])
    expect((host.session as SessionSnapshot).tabs[0].content).toBe(big)
  })

  it('with no tab left deletes the snapshot, and never fails', async () => {
    host.session = session([stored({})])
    await saveSession()
    expect(host.calls('set_session')).toEqual([{ snapshot: null }])
    expect(host.session).toBeNull()
    window.__tvBridge = { post: () => Promise.reject(new Error('down')) }
    await expect(saveSession()).resolves.toBeUndefined()
  })

  it('writes one after another in call order', async () => {
    const { tabs } = await threeTabs()
    let releaseFirst!: () => void
    const bridge = window.__tvBridge!
    let held = false
    window.__tvBridge = {
      post: async (text: string) => {
        if (JSON.parse(text).cmd === 'set_session' && !held) {
          held = true
          await new Promise<void>((resolve) => (releaseFirst = resolve))
        }
        return bridge.post(text)
      },
    }
    const first = saveSession()
    tabs.closeAll()
    const second = saveSession()
    await vi.waitFor(() => expect(held).toBe(true))
    releaseFirst()
    await Promise.all([first, second])
    expect(host.calls('set_session').map((a) => a.snapshot === null)).toEqual([false, true])
    expect(host.session).toBeNull()
  })
})

describe('watchSession', () => {
  it('writes 800 ms after the last change of any tab field or of the active tab, once per quiet period', async () => {
    vi.useFakeTimers()
    const tabs = useTabsStore()
    const tab = tabs.newUntitled('', 'edit')
    watchSession()
    watchSession()
    for (const text of ['a', 'ab', 'abc']) {
      tabs.markDirty(tab.id, text)
      await nextTick()
      await vi.advanceTimersByTimeAsync(SESSION_SAVE_DELAY_MS - 100)
    }
    expect(host.calls('set_session')).toEqual([])
    await vi.advanceTimersByTimeAsync(100)
    expect(host.calls('set_session')).toHaveLength(1)
    expect((host.session as SessionSnapshot).tabs[0].content).toBe('abc')

    tabs.updateTab(tab.id, { cursorLine: 3 })
    await nextTick()
    await vi.advanceTimersByTimeAsync(SESSION_SAVE_DELAY_MS)
    expect(host.calls('set_session')).toHaveLength(2)
    expect((host.session as SessionSnapshot).tabs[0].cursorLine).toBe(3)

    // Closing the last tab deletes the snapshot within the delay.
    await tabs.closeTab(tab.id)
    await nextTick()
    await vi.advanceTimersByTimeAsync(SESSION_SAVE_DELAY_MS)
    expect(host.calls('set_session')).toHaveLength(3)
    expect(host.session).toBeNull()
  })

  it('its stop drops the write waiting for its delay and writes nothing after', async () => {
    vi.useFakeTimers()
    const tabs = useTabsStore()
    const stop = watchSession()
    const tab = tabs.newUntitled('x', 'edit')
    await nextTick()
    stop()
    tabs.markDirty(tab.id, 'xy')
    await nextTick()
    await vi.advanceTimersByTimeAsync(SESSION_SAVE_DELAY_MS * 2)
    expect(host.calls('set_session')).toEqual([])
    // The store can be watched again.
    watchSession()
    tabs.markDirty(tab.id, 'xyz')
    await nextTick()
    await vi.advanceTimersByTimeAsync(SESSION_SAVE_DELAY_MS)
    expect(host.calls('set_session')).toHaveLength(1)
  })

  it('a direct write drops the pending automatic one', async () => {
    vi.useFakeTimers()
    const tabs = useTabsStore()
    watchSession()
    tabs.newUntitled('x', 'edit')
    await nextTick()
    await saveSession({ dropDirty: true })
    await vi.advanceTimersByTimeAsync(SESSION_SAVE_DELAY_MS * 2)
    expect(host.calls('set_session')).toEqual([{ snapshot: null }])
  })
})
