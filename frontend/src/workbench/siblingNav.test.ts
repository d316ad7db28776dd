import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { useDiskStateStore } from '@/stores/diskState'
import { useSettingsStore } from '@/stores/settings'
import { useTabsStore } from '@/stores/tabs'
import { useToastsStore } from '@/stores/toasts'
import { useWorkspaceStore } from '@/stores/workspace'
import { installFakeHost, type FakeHost } from '@/testing/fakeHost'
import { saveActive } from './saving'
import { installShortcuts } from './shortcuts'
import { canStepSibling, stepSibling } from './siblingNav'

let host: FakeHost
beforeEach(() => {
  setActivePinia(createPinia())
  host = installFakeHost({
    '/d/a.md': { content: '# A', mtimeMs: 100 },
    '/d/b.md': { content: '# B', mtimeMs: 200 },
    '/d/c.markdown': { content: 'one\r\ntwo\r\n', mtimeMs: 300 },
    '/d/solo.txt': { content: 'solo' },
    '/d/p1.png': { binary: true },
    '/d/p2.jpg': { binary: true },
    '/d/README': { content: 'r' },
  })
})

const toasts = () => useToastsStore().items.map((t) => `${t.kind}:${t.text}`)
const active = () => useTabsStore().activeTab!

async function openText(path: string) {
  return useTabsStore().openByPath(path, 'read')
}

describe('stepSibling', () => {
  it.each([
    ['/d/a.md', 1, '/d/b.md'],
    ['/d/a.md', -1, '/d/c.markdown'], // Left on the first goes to the last
    ['/d/c.markdown', 1, '/d/a.md'], // Right on the last goes to the first
    ['/d/b.md', -1, '/d/a.md'],
  ] as const)('from %s by %d reaches %s in the same tab', async (from, step, to) => {
    const tab = await openText(from)
    tab.cursorLine = 9
    await stepSibling(step)
    expect(useTabsStore().tabs).toHaveLength(1)
    expect(active().id).toBe(tab.id)
    expect(active()).toMatchObject({ path: to, title: to.slice(3), isDirty: false, cursorLine: 1 })
    expect(active().content).toBe(host.files.get(to)!.content)
    expect(useDiskStateStore().lastSeen(tab.id)?.mtimeMs).toBe(host.files.get(to)!.mtimeMs)
  })

  it('keeps the line ending of the file stepped to when it is saved', async () => {
    await openText('/d/b.md')
    await stepSibling(1)
    expect(active().path).toBe('/d/c.markdown')
    useTabsStore().markEdited(active().id, 'one\ntwo\nthree\n')
    await saveActive()
    expect(host.files.get('/d/c.markdown')!.content).toBe('one\r\ntwo\r\nthree\r\n')
  })

  it('activates a tab that already shows the target instead of replacing the current one', async () => {
    const b = await openText('/d/b.md')
    const a = await openText('/d/a.md')
    await stepSibling(1)
    expect(active().id).toBe(b.id)
    expect(a.path).toBe('/d/a.md')
    expect(host.calls('read_file')).toHaveLength(2)
  })

  it('leaves a dirty tab alone with an info toast', async () => {
    const tab = await openText('/d/a.md')
    useTabsStore().markDirty(tab.id, 'changed')
    await stepSibling(1)
    expect(active()).toMatchObject({ path: '/d/a.md', content: 'changed', isDirty: true })
    expect(toasts()).toEqual(['info:当前文档有未保存修改，先保存再左右切换'])
  })

  it('moves a preview tab in place without reading the file', async () => {
    const tab = useTabsStore().openPreviewByPath('/d/p1.png', 'image')
    await stepSibling(1)
    expect(active()).toMatchObject({ id: tab.id, path: '/d/p2.jpg', title: 'p2.jpg', kind: 'image' })
    expect(host.calls('read_file')).toEqual([])
  })

  it('fetches the list again when the active file is missing from the remembered one', async () => {
    const tab = await openText('/d/a.md')
    await stepSibling(1) // lists /d and remembers it
    expect(active().path).toBe('/d/b.md')
    // Renamed meanwhile: the tab shows /d/z.md, which the remembered list does not hold.
    host.files.set('/d/z.md', host.files.get('/d/b.md')!)
    host.files.delete('/d/b.md')
    useTabsStore().updateTab(tab.id, { path: '/d/z.md', title: 'z.md' })
    await stepSibling(1)
    expect(host.calls('list_sibling_files')).toHaveLength(2)
    expect(active().path).toBe('/d/a.md') // z.md is last: wrap-around
    await stepSibling(1) // same folder and kind: the list is remembered
    expect(host.calls('list_sibling_files')).toHaveLength(2)
    expect(active().path).toBe('/d/c.markdown')
  })

  it('does nothing for a lone file, a file without kind, an untitled tab or with the setting off', async () => {
    await openText('/d/solo.txt')
    await stepSibling(1)
    expect(active().path).toBe('/d/solo.txt')
    await openText('/d/README')
    await stepSibling(1)
    expect(active().path).toBe('/d/README')
    useTabsStore().newUntitled('', 'edit')
    expect(canStepSibling()).toBe(false)
    await openText('/d/a.md')
    useSettingsStore().update({ siblingNav: false })
    expect(canStepSibling()).toBe(false)
    const calls = host.calls('list_sibling_files').length
    await stepSibling(1)
    expect(host.calls('list_sibling_files')).toHaveLength(calls)
    expect(active().path).toBe('/d/a.md')
    expect(toasts()).toEqual([])
  })

  it('drops a read that finishes after the user switched tabs, and runs one step at a time', async () => {
    const other = await openText('/d/solo.txt')
    const tab = await openText('/d/a.md')
    const release = host.holdRead('/d/b.md')
    const first = stepSibling(1)
    const second = stepSibling(1) // ignored while the first runs
    await new Promise((r) => setTimeout(r, 0))
    useTabsStore().activate(other.id)
    release()
    await Promise.all([first, second])
    expect(tab).toMatchObject({ path: '/d/a.md', content: '# A' })
    expect(host.calls('list_sibling_files')).toHaveLength(1)
  })

  it('shows the failure when the target cannot be read, and the tab stays', async () => {
    await openText('/d/a.md')
    host.failNext.set('read_file', { code: 'NOT_FOUND', message: 'path not found: /d/b.md' })
    await stepSibling(1)
    expect(active()).toMatchObject({ path: '/d/a.md', content: '# A' })
    expect(toasts()).toEqual(['error:路径不存在'])
  })

  it('remembers no failed listing: the step asks again, silently', async () => {
    await openText('/d/a.md')
    host.failNext.set('list_sibling_files', { code: 'PERMISSION_DENIED', message: 'permission denied: x' })
    await stepSibling(1)
    expect(host.calls('list_sibling_files')).toHaveLength(2)
    expect(active().path).toBe('/d/b.md')
    expect(toasts()).toEqual([])
  })

  it('reveals the file stepped to in the workspace tree', async () => {
    await useWorkspaceStore().openWorkspace('/d')
    await openText('/d/a.md')
    await stepSibling(1)
    expect(useWorkspaceStore().selectedPath).toBe('/d/b.md')
  })
})

describe('arrow keys', () => {
  let remove: () => void = () => {}
  afterEach(() => remove())

  it('a bare Right arrow steps to the next file, Left back', async () => {
    remove = installShortcuts({ renameActive() {}, renameInTree: () => false, openTreeFilter() {}, closeEditorMenu() {}, importWord() {} })
    await openText('/d/a.md')
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowRight', bubbles: true }))
    await expect.poll(() => active().path).toBe('/d/b.md')
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowLeft', bubbles: true }))
    await expect.poll(() => active().path).toBe('/d/a.md')
  })
})
