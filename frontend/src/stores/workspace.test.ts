import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, disposePinia, setActivePinia, type Pinia } from 'pinia'
import { nextTick } from 'vue'
import { exportHtml, savePastedImage, saveTextAt } from '@/native'
import { installFakeHost, type FakeHost } from '@/testing/fakeHost'
import { isWindowOperation } from '@/testing/testBridge'
import { useSettingsStore } from './settings'
import { useTabsStore } from './tabs'
import { useToastsStore } from './toasts'
import { rootNameOf, useWorkspaceStore } from './workspace'

let host: FakeHost
let pinia: Pinia
beforeEach(() => {
  pinia = createPinia()
  setActivePinia(pinia)
  host = installFakeHost({
    '/w/a/x.md': { content: 'X' },
    '/w/a/sub/deep.md': { content: 'D' },
    '/w/ab/y.md': { content: 'Y' },
    '/w/top.md': { content: 'T' },
    '/v/other.md': { content: 'O' },
  })
})

// A store left from an earlier test would still follow the program's writes.
afterEach(() => disposePinia(pinia))

const names = (nodes: { name: string }[] | null | undefined) => (nodes ?? []).map((n) => n.name)

describe('openWorkspace', () => {
  it('authorises the folder, lists it and puts it first in the recent list', async () => {
    const settings = useSettingsStore()
    settings.update({ lastWorkspace: '/v', recentWorkspaces: ['/v', '/w', ...Array.from({ length: 9 }, (_, i) => `/r${i}`)] })
    const ws = useWorkspaceStore()
    ws.select('/w/top.md')
    await ws.openWorkspace('/w')

    expect(host.sent.filter((r) => !isWindowOperation(r.cmd)).map((r) => r.cmd).slice(0, 2)).toEqual([
      'allow_asset_dir',
      'list_workspace_tree',
    ])
    expect(host.calls('allow_asset_dir')[0]).toEqual({ dir: '/w' })
    expect(ws.root).toBe('/w')
    expect(names(ws.tree?.children)).toEqual(['a', 'ab', 'top.md'])
    expect([...ws.expanded]).toEqual(['/w'])
    expect(ws.selectedPath).toBe('/w/top.md')
    expect(ws.loading).toBe(false)
    expect(settings.settings.lastWorkspace).toBe('/w')
    expect(settings.settings.recentWorkspaces).toEqual(['/w', '/v', '/r0', '/r1', '/r2', '/r3', '/r4', '/r5', '/r6', '/r7'])
  })

  it('leaves the settings alone when the folder is already last and first', async () => {
    const settings = useSettingsStore()
    settings.update({ lastWorkspace: '/w', recentWorkspaces: ['/w', '/v'] })
    const update = vi.spyOn(settings, 'update')
    await useWorkspaceStore().openWorkspace('/w')
    expect(update).not.toHaveBeenCalled()
  })

  it('keeps the open workspace when the new one cannot be listed', async () => {
    const ws = useWorkspaceStore()
    await ws.openWorkspace('/w')
    ws.expandDir('/w/a')
    const tree = ws.tree
    await expect(ws.openWorkspace('/missing')).rejects.toMatchObject({ code: 'NOT_FOUND' })
    expect(ws.root).toBe('/w')
    expect(ws.tree).toBe(tree)
    expect([...ws.expanded]).toEqual(['/w', '/w/a'])
    expect(ws.loading).toBe(false)
    expect(useSettingsStore().settings.recentWorkspaces).toEqual(['/w'])
  })

  it('closeWorkspace clears the tree and the whole recent list', async () => {
    const ws = useWorkspaceStore()
    await ws.openWorkspace('/v')
    await ws.openWorkspace('/w')
    ws.closeWorkspace()
    expect([ws.root, ws.tree, ws.selectedPath, ws.expanded.size]).toEqual([null, null, null, 0])
    expect(useSettingsStore().settings).toMatchObject({ lastWorkspace: null, recentWorkspaces: [] })
  })
})

describe('rootName', () => {
  it.each([
    ['/home/u/notes', 'notes'],
    ['/home/u/notes\\2024', 'notes\\2024'],
    ['/', '/'],
    ['C:\\work\\proj', 'proj'],
    [null, ''],
  ])('%s gives "%s"', (path, name) => expect(rootNameOf(path)).toBe(name))
})

describe('expandTo', () => {
  it('opens every folder from the root down to the entry, comparing whole components', async () => {
    const ws = useWorkspaceStore()
    await ws.openWorkspace('/w')
    ws.collapseAll()
    ws.expandTo('/w/a/sub/deep.md')
    expect([...ws.expanded].sort()).toEqual(['/w', '/w/a', '/w/a/sub'])
    // /wx is not inside /w although the text starts with it.
    ws.collapseAll()
    ws.expandTo('/wx/a/b.md')
    expect([...ws.expanded]).toEqual(['/w'])
  })

  it('replaces the set instead of changing it', async () => {
    const ws = useWorkspaceStore()
    await ws.openWorkspace('/w')
    const before = ws.expanded
    ws.expandTo('/w/a/x.md')
    expect(ws.expanded).not.toBe(before)
    expect([...before]).toEqual(['/w'])
  })
})

describe('rename and move', () => {
  async function openWithState() {
    const ws = useWorkspaceStore()
    const tabs = useTabsStore()
    await ws.openWorkspace('/w')
    await tabs.openByPath('/w/a/x.md', 'read')
    await tabs.openByPath('/w/a/sub/deep.md', 'read')
    await tabs.openByPath('/w/ab/y.md', 'read')
    ws.expandMany(['/w/a', '/w/a/sub', '/w/ab'])
    ws.select('/w/a/sub/deep.md')
    return { ws, tabs }
  }

  it('renaming /w/a re-points its tabs, selection and open folders but not those of /w/ab', async () => {
    const { ws, tabs } = await openWithState()
    await ws.renameEntry('/w/a', 'c')
    expect(tabs.tabs.map((t) => t.path)).toEqual(['/w/c/x.md', '/w/c/sub/deep.md', '/w/ab/y.md'])
    expect(ws.selectedPath).toBe('/w/c/sub/deep.md')
    expect([...ws.expanded].sort()).toEqual(['/w', '/w/ab', '/w/c', '/w/c/sub'])
    expect(names(ws.tree?.children)).toEqual(['ab', 'c', 'top.md'])
  })

  it('recent files follow a renamed folder and a moved file, and others stay', async () => {
    const { ws } = await openWithState()
    const settings = useSettingsStore()
    const recent = (paths: string[]) => paths.map((path, i) => ({ path, openedAtMs: i }))
    settings.update({ recentFiles: recent(['/w/a/x.md', '/w/ab/y.md', '/w/a/sub/deep.md']) })
    await ws.renameEntry('/w/a', 'c')
    expect(settings.settings.recentFiles).toEqual(recent(['/w/c/x.md', '/w/ab/y.md', '/w/c/sub/deep.md']))
    await ws.moveEntry('/w/ab/y.md', '/w/c')
    expect(settings.settings.recentFiles.map((f) => f.path)).toEqual(['/w/c/x.md', '/w/c/y.md', '/w/c/sub/deep.md'])
  })

  it('renaming a file that is open gives its tab the new title', async () => {
    const { ws, tabs } = await openWithState()
    await ws.renameEntry('/w/a/x.md', 'z.md')
    expect(tabs.tabs[0]).toMatchObject({ path: '/w/a/z.md', title: 'z.md' })
  })

  it('a move opens the target folder and counts as done when the refresh after it fails', async () => {
    const { ws, tabs } = await openWithState()
    const treeBefore = ws.tree
    host.failNext.set('list_workspace_tree', { code: 'IO_ERROR', message: 'disk gone' })
    const node = await ws.moveEntry('/w/a/sub', '/w/ab')
    expect(node.path).toBe('/w/ab/sub')
    expect(tabs.tabs.map((t) => t.path)).toContain('/w/ab/sub/deep.md')
    expect(ws.selectedPath).toBe('/w/ab/sub/deep.md')
    expect(ws.expanded.has('/w/ab/sub')).toBe(true)
    expect(ws.tree).toBe(treeBefore)
    expect(useToastsStore().items.map((i) => [i.kind, i.text])).toEqual([['error', expect.stringMatching(/^已移动，但刷新目录失败：/)]])
  })

  it('a refused move changes nothing', async () => {
    const { ws, tabs } = await openWithState()
    host.files.set('/w/ab/x.md', { content: 'clash' })
    await expect(ws.moveEntry('/w/a/x.md', '/w/ab')).rejects.toMatchObject({ code: 'CONFLICT' })
    expect(tabs.tabs[0].path).toBe('/w/a/x.md')
    expect(ws.expanded.has('/w/ab')).toBe(true)
  })
})

describe('create, delete and refresh', () => {
  it('createEntry lists the new entry and opens its folder', async () => {
    const ws = useWorkspaceStore()
    await ws.openWorkspace('/w')
    const node = await ws.createEntry('/w/ab', 'new.md', 'file')
    expect(node).toMatchObject({ path: '/w/ab/new.md', kind: 'file' })
    expect(ws.expanded.has('/w/ab')).toBe(true)
    const ab = ws.tree?.children?.find((n) => n.name === 'ab')
    expect(names(ab?.children)).toEqual(['new.md', 'y.md'])
  })

  it('deleteEntry refreshes and leaves open tabs of the path alone', async () => {
    const ws = useWorkspaceStore()
    const tabs = useTabsStore()
    await ws.openWorkspace('/w')
    await tabs.openByPath('/w/top.md', 'read')
    await ws.deleteEntry('/w/top.md')
    expect(host.trashed).toEqual(['/w/top.md'])
    expect(names(ws.tree?.children)).toEqual(['a', 'ab'])
    expect(tabs.tabs.map((t) => t.path)).toEqual(['/w/top.md'])
  })

  it('re-sorts the tree when the sort order changes, folders first', async () => {
    host.files.set('/w/big.md', { content: 'x'.repeat(50) })
    const ws = useWorkspaceStore()
    await ws.openWorkspace('/w')
    const version = ws.treeVersion
    useSettingsStore().update({ fileTreeSort: 'size-desc' })
    await nextTick()
    expect(names(ws.tree?.children)).toEqual(['a', 'ab', 'big.md', 'top.md'])
    expect(ws.treeVersion).toBeGreaterThan(version)
    useSettingsStore().update({ fileTreeSort: 'name-desc' })
    await nextTick()
    expect(names(ws.tree?.children)).toEqual(['ab', 'a', 'top.md', 'big.md'])
  })
})

describe('files the program writes', () => {
  it('appear in the tree once a run of writes into the workspace is over; writes elsewhere list nothing', async () => {
    const ws = useWorkspaceStore()
    await ws.openWorkspace('/w')
    const listings = () => host.calls('list_workspace_tree').length
    const before = listings()
    await saveTextAt('/v/elsewhere.md', 'x')
    await savePastedImage('/w/a/x.md', 'iVBORw0KGgo=', 'png')
    await savePastedImage('/w/a/x.md', 'iVBORw0KGgo=', 'png')
    await saveTextAt('/w/imported.md', '# I')
    await exportHtml('<p>e</p>', '/w/out.html')
    await vi.waitFor(() => expect(names(ws.tree?.children)).toEqual(expect.arrayContaining(['imported.md', 'out.html'])))
    const folderA = ws.tree?.children?.find((n) => n.name === 'a')
    expect(names(folderA?.children)).toContain('assets')
    expect(listings() - before).toBe(1)
  })
})
