import { beforeEach, describe, expect, it } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { IpcError } from '@/native'
import { installFakeHost, type FakeHost } from '@/testing/fakeHost'
import { kindFromPath, sameContent, useTabsStore } from './tabs'

let host: FakeHost
beforeEach(() => {
  setActivePinia(createPinia())
  host = installFakeHost({
    '/d/a.md': { content: 'A' },
    '/d/b.md': { content: 'B' },
    '/d/c.md': { content: 'C' },
    '/d/d.md': { content: 'D' },
    '/d/e.md': { content: 'E' },
  })
})

async function openFive() {
  const tabs = useTabsStore()
  for (const name of ['a', 'b', 'c', 'd', 'e']) await tabs.openByPath(`/d/${name}.md`, 'read')
  const ids = Object.fromEntries(tabs.tabs.map((t) => [t.title[0], t.id]))
  return { tabs, ids }
}

const titles = () => useTabsStore().tabs.map((t) => t.title[0]).join('')
const activeTitle = () => useTabsStore().activeTab?.title[0] ?? null

describe('kindFromPath and sameContent', () => {
  it.each([
    ['/x/README.MD', 'md'],
    ['/x/.md', 'md'],
    ['/x/notes.markdown', 'md'],
    ['/x/page.HTM', 'html'],
    ['/x/logo.svg', 'svg'],
    ['/x/doc.qd', 'qd'],
    ['/x/Makefile', 'code'],
    ['Makefile', 'code'],
    ['/x/v1.2/README', 'code'],
    ['/x/a.', 'code'],
    ['.md', 'code'],
  ])('%s is %s', (path, kind) => {
    expect(kindFromPath(path)).toBe(kind)
  })

  it('treats CRLF, LF and lone CR line ends alike, but not an extra line end', () => {
    expect(sameContent('a\r\nb\rc\n', 'a\nb\nc\n')).toBe(true)
    expect(sameContent('a\nb', 'a\nb\n')).toBe(false)
    expect(sameContent('a\r\n', 'a\n\n')).toBe(false)
  })
})

describe('closing tabs', () => {
  it.each([
    // closed, active before, active after
    ['e', 'e', 'd'],
    ['c', 'c', 'd'],
    ['a', 'a', 'b'],
    ['b', 'd', 'd'],
  ])('closing %s while %s is active leaves %s active', async (closed, before, after) => {
    const { tabs, ids } = await openFive()
    tabs.activate(ids[before])
    expect(await tabs.closeTab(ids[closed])).toBe(true)
    expect(activeTitle()).toBe(after)
  })

  it('closing the only tab leaves none active', async () => {
    const tabs = useTabsStore()
    const tab = await tabs.openByPath('/d/a.md', 'read')
    await tabs.closeTab(tab.id)
    expect(tabs.activeId).toBeNull()
  })

  it('keeps a dirty tab when the confirmation says no, and closes it when it says yes', async () => {
    const { tabs, ids } = await openFive()
    tabs.markDirty(ids.c, 'changed')
    expect(await tabs.closeTab(ids.c, async () => false)).toBe(false)
    expect(titles()).toBe('abcde')
    expect(await tabs.closeTab(ids.c, async () => true)).toBe(true)
    expect(titles()).toBe('abde')
    expect(await tabs.closeTab('tab-unknown')).toBe(false)
  })

  it.each([
    // closed set, active before, remaining, active after
    ['ab', 'c', 'cde', 'c'],
    ['bcd', 'c', 'ae', 'a'],
    ['abc', 'b', 'de', 'd'],
    ['bd', 'd', 'ace', 'a'],
    ['abcd', 'a', 'e', 'e'],
    ['abde', 'a', 'c', 'c'],
    ['abcde', 'c', '', null],
  ])('batch close of %s while %s is active leaves %s with %s active', async (set, before, remaining, after) => {
    const { tabs, ids } = await openFive()
    tabs.activate(ids[before])
    await tabs.closeTabsBatch([...set].map((c) => ids[c]))
    expect(titles()).toBe(remaining)
    expect(activeTitle()).toBe(after)
  })

  it('a batch of unknown ids changes nothing', async () => {
    const { tabs, ids } = await openFive()
    tabs.activate(ids.c)
    await tabs.closeTabsBatch(['tab-x'])
    await tabs.closeTabsBatch([])
    expect(titles()).toBe('abcde')
    expect(activeTitle()).toBe('c')
  })
})

describe('dirty tracking', () => {
  it('typing and deleting again leaves the tab clean; line ends alone do not make it dirty', async () => {
    const tabs = useTabsStore()
    const tab = await tabs.openByPath('/d/a.md', 'read')
    tabs.markDirty(tab.id, 'AX')
    expect(tab.isDirty).toBe(true)
    tabs.markDirty(tab.id, 'A')
    expect(tab.isDirty).toBe(false)
    tabs.updateTab(tab.id, { savedContent: 'l1\r\nl2' })
    tabs.markDirty(tab.id, 'l1\nl2')
    expect(tab.isDirty).toBe(false)
  })

  it('an engine edit compares with the saved text as it is now, CRLF read as LF', async () => {
    const tabs = useTabsStore()
    const tab = await tabs.openByPath('/d/a.md', 'edit')
    tabs.updateTab(tab.id, { savedContent: 'l1\r\nl2' })
    tabs.markEdited(tab.id, 'l1\nl2!')
    expect([tab.content, tab.isDirty]).toEqual(['l1\nl2!', true])
    tabs.markEdited(tab.id, 'l1\nl2')
    expect(tab.isDirty).toBe(false)
    tabs.markSaved(tab.id, 'l1\r\nl2!')
    tabs.markEdited(tab.id, 'l1\nl2')
    expect(tab.isDirty).toBe(true)
    tabs.markEdited(tab.id, 'l1\nl2!')
    expect(tab.isDirty).toBe(false)
  })

  it('a save that finishes after more typing keeps the tab dirty with the written text saved', async () => {
    const tabs = useTabsStore()
    const tab = await tabs.openByPath('/d/a.md', 'read')
    tabs.markDirty(tab.id, 'A1')
    const written = tab.content
    tabs.markDirty(tab.id, 'A12')
    tabs.markSaved(tab.id, written)
    expect(tab.savedContent).toBe('A1')
    expect(tab.isDirty).toBe(true)
    tabs.markSaved(tab.id, 'A12')
    expect(tab.isDirty).toBe(false)
  })

  it('a preview tab ignores edits and a reload only counts up', async () => {
    const tabs = useTabsStore()
    const tab = tabs.openPreviewByPath('/d/x.pdf', 'pdf')
    tabs.markDirty(tab.id, 'text')
    expect(tab.isDirty).toBe(false)
    expect(tab.content).toBe('')
    await tabs.reloadTab(tab.id)
    await tabs.reloadTab(tab.id)
    expect(tab.reloadSeq).toBe(2)
    expect(host.calls('read_file')).toEqual([])
  })

  it('newUntitled is clean when empty and dirty with a template', () => {
    const tabs = useTabsStore()
    const empty = tabs.newUntitled('', 'edit')
    const fromTemplate = tabs.newUntitled('# T', 'edit')
    const rich = tabs.newUntitled('ignored', 'edit', 'qd', '<p>x</p>', { title: 'Imported.qd', draftPath: '/d/Imported.qd' })
    expect([empty.title, empty.isDirty]).toEqual(['未命名.md', false])
    expect(fromTemplate.isDirty).toBe(true)
    expect([rich.title, rich.content, rich.draftPath]).toEqual(['Imported.qd', '<p>x</p>', '/d/Imported.qd'])
    expect(tabs.newUntitled('', 'edit', 'code').title).toBe('未命名.txt')
    expect(tabs.activeId).toBe(tabs.tabs[3].id)
  })
})

describe('opening and reloading', () => {
  it('opening an open path activates its tab without reading the file again', async () => {
    const tabs = useTabsStore()
    const first = await tabs.openByPath('/d/a.md', 'read')
    await tabs.openByPath('/d/b.md', 'read')
    host.files.set('/d/a.md', { content: 'changed on disk' })
    const again = await tabs.openByPath('/d/a.md', 'edit')
    expect(again.id).toBe(first.id)
    expect([again.content, again.mode]).toEqual(['A', 'read'])
    expect(tabs.activeId).toBe(first.id)
    expect(host.calls('read_file')).toHaveLength(2)
  })

  it('two overlapping opens of one path make one tab', async () => {
    const tabs = useTabsStore()
    await Promise.all([tabs.openByPath('/d/a.md', 'read'), tabs.openByPath('/d/a.md', 'read')])
    expect(tabs.tabs).toHaveLength(1)
  })

  it('a failed read rejects with the IpcError and changes nothing', async () => {
    const tabs = useTabsStore()
    const error = await tabs.openByPath('/d/none.md', 'read').catch((e) => e)
    expect(error).toBeInstanceOf(IpcError)
    expect(error.code).toBe('NOT_FOUND')
    expect(tabs.tabs).toHaveLength(0)
  })

  it('a reload takes the text on disk and clears the dirty mark', async () => {
    const tabs = useTabsStore()
    const tab = await tabs.openByPath('/d/a.md', 'read')
    tabs.markDirty(tab.id, 'mine')
    host.files.set('/d/a.md', { content: 'theirs', encoding: 'GBK' })
    await tabs.reloadTab(tab.id)
    expect([tab.content, tab.savedContent, tab.encoding, tab.isDirty]).toEqual(['theirs', 'theirs', 'GBK', false])
  })

  it('tab ids count up and are never reused', async () => {
    const tabs = useTabsStore()
    const a = await tabs.openByPath('/d/a.md', 'read')
    await tabs.closeTab(a.id)
    const b = await tabs.openByPath('/d/a.md', 'read')
    expect(Number(b.id.slice(4))).toBe(Number(a.id.slice(4)) + 1)
    expect(a.id).toMatch(/^tab-\d+$/)
  })
})

describe('moving and renaming', () => {
  it('moves before and after a target; onto itself or an unknown tab nothing changes', async () => {
    const { tabs, ids } = await openFive()
    tabs.moveTab(ids.a, ids.c, 'after')
    expect(titles()).toBe('bcade')
    tabs.moveTab(ids.e, ids.b, 'before')
    expect(titles()).toBe('ebcad')
    tabs.moveTab(ids.c, ids.c, 'before')
    tabs.moveTab(ids.c, 'tab-x', 'after')
    tabs.moveTab('tab-x', ids.c, 'after')
    expect(titles()).toBe('ebcad')
  })

  it('a file renamed to another extension changes kind only when the host calls it text', async () => {
    const tabs = useTabsStore()
    const tab = await tabs.openByPath('/d/a.md', 'read')
    host.files.set('/d/a.html', { content: '<p>' })
    await tabs.retabPath('/d/a.md', '/d/a.html')
    expect([tab.path, tab.title, tab.kind]).toEqual(['/d/a.html', 'a.html', 'html'])
    host.files.set('/d/a.svg', { binary: true })
    await tabs.retabPath('/d/a.html', '/d/a.svg')
    expect([tab.title, tab.kind]).toEqual(['a.svg', 'html'])
  })

  it('renaming a folder moves its open files without checking their kinds', async () => {
    host.files.set('/d/sub/x.md', { content: 'x' })
    host.files.set('/d/sub/y.md', { content: 'y' })
    const tabs = useTabsStore()
    await tabs.openByPath('/d/sub/x.md', 'read')
    await tabs.openByPath('/d/sub/y.md', 'read')
    await tabs.openByPath('/d/a.md', 'read')
    const before = host.sent.length
    await tabs.retabPath('/d/sub', '/d/moved')
    expect(tabs.tabs.map((t) => [t.path, t.title])).toEqual([
      ['/d/moved/x.md', 'x.md'],
      ['/d/moved/y.md', 'y.md'],
      ['/d/a.md', 'a.md'],
    ])
    expect(host.sent.length).toBe(before)
  })

  it('a backslash belongs to the file name, in the title and when its folder is renamed', async () => {
    host.files.set('/d/x\\y/a\\b.md', { content: 'x' })
    const tabs = useTabsStore()
    const tab = await tabs.openByPath('/d/x\\y/a\\b.md', 'read')
    expect(tab.title).toBe('a\\b.md')
    await tabs.retabPath('/d/x\\y', '/d/z')
    expect([tab.path, tab.title]).toEqual(['/d/z/a\\b.md', 'a\\b.md'])
  })
})
