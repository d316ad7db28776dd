import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { registerEngine } from '@/engineApi/activeEngine'
import { fakeEngine } from '@/testing/fakeEngine'
import { useEditorStore } from '@/stores/editor'
import { useSettingsStore } from '@/stores/settings'
import { useTabsStore } from '@/stores/tabs'
import { useToastsStore } from '@/stores/toasts'
import { installFakeHost, type FakeHost } from '@/testing/fakeHost'
import {
  newDocument,
  openDocLink,
  openDocument,
  openDropped,
  openForEditing,
  openFromTree,
  openInMode,
  openPickedFile,
  openPaths,
  recordRecentFile,
  resolveLinkTarget,
  routeOpen,
} from './openFlow'

let host: FakeHost
beforeEach(() => {
  vi.useFakeTimers()
  setActivePinia(createPinia())
  host = installFakeHost({
    '/d/a.md': { content: '# A' },
    '/d/b.md': { content: 'B' },
    '/d/page.html': { content: '<p>' },
    '/d/notes.txt': { content: 'plain' },
    '/d/x.pdf': { binary: true },
    '/d/pic.png': { binary: true },
    '/d/pack.zip': { binary: true },
    '/d/tool': { binary: true, executable: true },
  })
})
afterEach(() => vi.useRealTimers())

const toastTexts = () => useToastsStore().items.map((i) => `${i.kind}:${i.text}`)
const tabPaths = () => useTabsStore().tabs.map((t) => t.path)

describe('routeOpen', () => {
  it.each([
    // path, allowSystem, result, tabs afterwards, toast
    ['/d/a.md', true, 'text', [], []],
    ['/d/x.pdf', false, 'handled', ['/d/x.pdf'], []],
    ['/d/pack.zip', true, 'handled', [], ['info:已用系统默认程序打开：pack.zip']],
    ['/d/pack.zip', false, 'rejected', [], []],
    ['/d/missing.md', true, 'handled', [], ['error:路径不存在']],
  ])('%s (system %s) is %s', async (path, allowSystem, result, tabs, toasts) => {
    expect(await routeOpen(path, { allowSystem })).toBe(result)
    expect(tabPaths()).toEqual(tabs)
    expect(toastTexts()).toEqual(toasts)
    expect(host.calls('open_in_system')).toEqual(result === 'handled' && path.endsWith('.zip') ? [{ path }] : [])
  })

  it('a preview opens as a read-only tab of its kind, is recorded and its folder opened to the endpoint', async () => {
    await routeOpen('/d/x.pdf')
    const tab = useTabsStore().activeTab!
    expect([tab.kind, tab.mode, tab.title]).toEqual(['pdf', 'read', 'x.pdf'])
    expect(useSettingsStore().settings.recentFiles.map((f) => f.path)).toEqual(['/d/x.pdf'])
    expect(host.calls('allow_asset_dir')).toEqual([{ dir: '/d' }])
  })

  it('the folder is open to the endpoint before the preview tab shows its picture', async () => {
    const tabs = useTabsStore()
    const open = tabs.openPreviewByPath
    let allowedWhenOpened: unknown[] = []
    vi.spyOn(tabs, 'openPreviewByPath').mockImplementation((path, kind) => {
      allowedWhenOpened = host.calls('allow_asset_dir')
      return open(path, kind)
    })
    await routeOpen('/d/x.pdf')
    expect(allowedWhenOpened).toEqual([{ dir: '/d' }])
  })

  it('a command the host does not have yet ends in the unknown-error toast', async () => {
    installFakeBridgeWithout('probe_text_file')
    expect(await routeOpen('/d/a.md')).toBe('handled')
    expect(toastTexts()).toEqual(['error:未知错误'])
  })
})

// Replaces the fake host by one that does not know `cmd`.
function installFakeBridgeWithout(cmd: string) {
  const bridge = window.__tvBridge!
  window.__tvBridge = {
    post: (text: string) =>
      JSON.parse(text).cmd === cmd
        ? Promise.resolve(JSON.stringify({ ok: false, error: `Command ${cmd} not found` }))
        : bridge.post(text),
  }
}

describe('openDocument', () => {
  it.each([
    ['/d/a.md', undefined, 'split'],
    ['/d/page.html', undefined, 'edit'],
    ['/d/notes.txt', undefined, 'split'],
    ['/d/a.md', 'read', 'read'],
  ] as const)('%s with mode %s opens in %s', async (path, mode, expected) => {
    const tab = await openDocument(path, { mode })
    expect(tab?.mode).toBe(expected)
    expect(host.calls('allow_asset_dir')).toEqual([{ dir: '/d' }])
  })

  it('the setting editorMode decides for other text files', async () => {
    useSettingsStore().update({ editorMode: 'read' })
    expect((await openDocument('/d/a.md'))?.mode).toBe('read')
  })

  it('a failed read shows its message and opens nothing', async () => {
    host.files.set('/d/gone.md', { content: '' })
    const release = host.holdRead('/d/gone.md')
    const opening = openDocument('/d/gone.md')
    await vi.waitFor(() => expect(host.calls('read_file')).toHaveLength(1))
    host.files.delete('/d/gone.md')
    release()
    expect(await opening).toBeUndefined()
    expect(tabPaths()).toEqual([])
    expect(toastTexts()).toEqual(['error:路径不存在'])
  })

  it('reopening an open file activates it and moves it to the front of the recent files', async () => {
    await openDocument('/d/a.md')
    await openDocument('/d/b.md')
    await openDocument('/d/a.md')
    expect(useTabsStore().activeTab?.path).toBe('/d/a.md')
    expect(host.calls('read_file')).toHaveLength(2)
    expect(useSettingsStore().settings.recentFiles.map((f) => f.path)).toEqual(['/d/a.md', '/d/b.md'])
  })
})

describe('recordRecentFile', () => {
  it('keeps at most 20, newest first; reopening the 20th moves it up without dropping another', () => {
    const settings = useSettingsStore()
    for (let i = 1; i <= 21; i++) recordRecentFile(`/r/${i}.md`)
    let paths = settings.settings.recentFiles.map((f) => f.path)
    expect(paths).toHaveLength(20)
    expect([paths[0], paths[19]]).toEqual(['/r/21.md', '/r/2.md'])
    recordRecentFile('/r/2.md')
    paths = settings.settings.recentFiles.map((f) => f.path)
    expect(paths).toHaveLength(20)
    expect(paths.slice(0, 2)).toEqual(['/r/2.md', '/r/21.md'])
    expect(paths).toContain('/r/3.md')
    expect(settings.settings.recentFiles[0].openedAtMs).toBe(Date.now())
  })
})

describe('drops and tree clicks', () => {
  it('a Markdown file, a PDF and a zip: preview, read mode, one skipped file, nothing handed to the system', async () => {
    await openDropped(['/d/a.md', '/d/x.pdf', '/d/pack.zip'])
    const tabs = useTabsStore()
    expect(tabs.tabs.map((t) => [t.path, t.kind, t.mode])).toEqual([
      ['/d/x.pdf', 'pdf', 'read'],
      ['/d/a.md', 'md', 'read'],
    ])
    expect(tabs.activeTab?.path).toBe('/d/a.md')
    expect(useEditorStore().mode).toBe('read')
    expect(toastTexts()).toEqual(['info:已忽略 1 个应用内打不开的文件'])
    expect(host.calls('open_in_system')).toEqual([])
  })

  it('an error stops only its own file, and the first text file decides the editor mode', async () => {
    await openDropped(['/d/page.html', '/d/missing.md', '/d/a.md', '/d/tool', '/d/pack.zip'])
    expect(useTabsStore().tabs.map((t) => [t.path, t.mode])).toEqual([
      ['/d/page.html', 'edit'],
      ['/d/a.md', 'read'],
    ])
    expect(useEditorStore().mode).toBe('edit')
    expect(toastTexts()).toEqual(['error:路径不存在', 'info:已忽略 2 个应用内打不开的文件'])
  })

  it('a tree single click never starts the default program; a double click does', async () => {
    await openFromTree('/d/pack.zip', false)
    expect(host.calls('open_in_system')).toEqual([])
    expect(toastTexts()).toEqual([])
    await openFromTree('/d/pack.zip', true)
    expect(host.calls('open_in_system')).toEqual([{ path: '/d/pack.zip' }])
    await openFromTree('/d/notes.txt', false)
    expect(useTabsStore().activeTab?.mode).toBe('read')
  })

  it('a file the sidebar\'s tree opens leaves the keys with the tree; the desk\'s tree gives them to the document', async () => {
    vi.useRealTimers()
    const frames = (n: number) => Array.from({ length: n }).reduce<Promise<void>>((p) => p.then(() => new Promise((r) => requestAnimationFrame(() => r()))), Promise.resolve())
    document.body.innerHTML = `
      <aside data-tv-region="sidebar"><div class="tree" tabindex="0"></div></aside>
      <div class="desk-tree" tabindex="0"></div>
      <div class="tv-engine-host"><div class="editor" tabindex="0"></div></div>
      <div class="tv-preview-host" tabindex="-1"></div>`
    registerEngine('md', fakeEngine({ focusEditor: () => document.querySelector<HTMLElement>('.editor')!.focus() }))
    registerEngine('code', fakeEngine({ focusEditor: () => document.querySelector<HTMLElement>('.editor')!.focus() }))
    const focusedAfterOpen = async (from: string, path: string) => {
      document.querySelector<HTMLElement>(from)!.focus()
      await openFromTree(path, false)
      await frames(3)
      return document.activeElement?.className
    }
    try {
      // A text file in the reading view, one in the source view, and a preview.
      expect(await focusedAfterOpen('.tree', '/d/a.md')).toBe('tree')
      expect(await focusedAfterOpen('.tree', '/d/page.html')).toBe('tree')
      expect(await focusedAfterOpen('.tree', '/d/pic.png')).toBe('tree')
      expect(await focusedAfterOpen('.desk-tree', '/d/b.md')).toBe('editor')
      expect(await focusedAfterOpen('.desk-tree', '/d/x.pdf')).toBe('tv-preview-host')
    } finally {
      registerEngine('md', null)
      registerEngine('code', null)
      document.body.innerHTML = ''
    }
  })
})

describe('picker and welcome entries', () => {
  it('a picked file has its folder authorised before it is probed; a refusal opens nothing', async () => {
    await openPickedFile('/d/a.md')
    expect(host.sent.slice(0, 2).map((r) => r.cmd)).toEqual(['allow_asset_dir', 'probe_text_file'])
    expect(host.calls('allow_asset_dir')[0]).toEqual({ dir: '/d' })
    const bridge = window.__tvBridge!
    window.__tvBridge = {
      post: (text: string) =>
        JSON.parse(text).cmd === 'allow_asset_dir'
          ? Promise.resolve(JSON.stringify({ ok: false, error: { code: 'NOT_FOUND', message: '目录不存在: /gone' } }))
          : bridge.post(text),
    }
    await openPickedFile('/gone/b.md')
    expect(toastTexts()).toEqual(['error:路径不存在'])
    expect(host.calls('probe_text_file').map((a) => a.path)).toEqual(['/d/a.md'])
  })

  it('the read-only and continue-editing entries set the mode of an already open tab too', async () => {
    await openDocument('/d/a.md', { mode: 'split' })
    await openInMode('/d/a.md', 'read')
    expect([useTabsStore().activeTab?.mode, useEditorStore().mode]).toEqual(['read', 'read'])
    await openForEditing('/d/b.md')
    expect([useTabsStore().activeTab?.mode, useEditorStore().mode]).toEqual(['edit', 'edit'])
  })
})

describe('openPaths and new documents', () => {
  it('opens in order, the last active; a picture fills the window', async () => {
    const last = await openPaths(['/d/a.md', '/d/missing.md', '/d/b.md'])
    expect(last?.path).toBe('/d/b.md')
    expect(useTabsStore().activeTab?.path).toBe('/d/b.md')
    expect(useEditorStore().pageFull).toBe(false)
    await openPaths(['/d/pic.png'])
    expect(useEditorStore().pageFull).toBe(true)
  })

  it('a new plain-text document is an empty code tab in the source view', () => {
    const tab = newDocument('txt')
    expect([tab.kind, tab.mode, tab.title, tab.isDirty]).toEqual(['code', 'edit', '未命名.txt', false])
    expect(useEditorStore().mode).toBe('edit')
  })
})

describe('document links', () => {
  it.each([
    ['D:\\docs\\sub\\b.md', '../a.md#part', 'D:\\docs\\a.md'],
    ['/docs/sub/b.md', '../a.md#part', '/docs/a.md'],
    ['/docs/sub/b.md', './c%20d.md?x=1', '/docs/sub/c d.md'],
    ['/docs/sub/b.md', 'x//y/./z.md', '/docs/sub/x/y/z.md'],
    ['/docs/b.md', '../../../a.md', '/a.md'],
    ['/docs/b.md', '/etc/hosts', '/etc/hosts'],
    ['/docs/b.md', 'C:\\x.md', 'C:\\x.md'],
    ['/docs/b.md', '100%.md', '/docs/100%.md'],
    ['/docs/b.md', '#top', ''],
    ['/b.md', 'a.md', '/a.md'],
  ])('in %s, %s is %s', (doc, target, resolved) => {
    expect(resolveLinkTarget(doc, target)).toBe(resolved)
  })

  it('a link inside an untitled document cannot be resolved', async () => {
    newDocument('md')
    await openDocLink('a.md')
    expect(toastTexts()).toEqual(['error:当前文档尚未保存，无法解析文档链接'])
    expect(host.sent).toEqual([])
  })

  it('a missing target shows the resolved path', async () => {
    await openDocument('/d/a.md')
    await openDocLink('sub/../none.md#x')
    expect(toastTexts()).toEqual(['error:链接目标不存在：/d/none.md'])
    expect(tabPaths()).toEqual(['/d/a.md'])
  })

  it('opens a linked document', async () => {
    await openDocument('/d/a.md')
    await openDocLink('./b.md')
    expect(useTabsStore().activeTab?.path).toBe('/d/b.md')
  })

  it('an executable target is refused by the host and never started', async () => {
    await openDocument('/d/a.md')
    await openDocLink('tool')
    expect(host.calls('open_in_system')).toEqual([{ path: '/d/tool', refuseExecutable: true }])
    expect(toastTexts()).toEqual(['error:没有权限'])
    await openDocLink('pack.zip')
    expect(host.calls('open_in_system')[1]).toEqual({ path: '/d/pack.zip', refuseExecutable: true })
    expect(toastTexts()).toContain('info:已用系统默认程序打开：pack.zip')
  })
})

describe('the keyboard focus of what opens', () => {
  // The shown engine's editor and the preview pane, as the main screen renders them.
  beforeEach(() => {
    document.body.innerHTML =
      '<button class="elsewhere"></button><div class="tv-engine-host"><div class="cm-content" contenteditable="true"></div></div>' +
      '<div class="tv-preview-host" tabindex="-1"></div>'
    const editor = document.querySelector<HTMLElement>('.cm-content')!
    registerEngine('md', fakeEngine({ focusEditor: () => editor.focus() }))
  })
  afterEach(() => {
    registerEngine('md', null)
    document.body.innerHTML = ''
  })

  it.each([
    ['a document opened from the tree takes it in its editor', () => openFromTree('/d/a.md', false), '.cm-content'],
    ['an opened preview takes it in its pane', () => openDocument('/d/x.pdf'), '.tv-preview-host'],
    ['a file of the command line leaves it where it is', () => openPaths(['/d/a.md']), '.elsewhere'],
  ] as const)('%s', async (_name, open, holder) => {
    document.querySelector<HTMLElement>('.elsewhere')!.focus()
    await open()
    // Long enough for the focus to land on a frame after the tab shows.
    await vi.advanceTimersByTimeAsync(500)
    expect(document.activeElement).toBe(document.querySelector(holder))
  })
})
