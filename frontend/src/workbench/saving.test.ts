import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { effectScope } from 'vue'
import { createPinia, setActivePinia } from 'pinia'
import { IpcError } from '@/native'
import { currentWindow } from '@/shell'
import { usePetStore } from '@/pet/petStore'
import { useFilePickerStore } from '@/stores/filePicker'
import { useSettingsStore } from '@/stores/settings'
import { useTabsStore } from '@/stores/tabs'
import { useWorkspaceStore } from '@/stores/workspace'
import { useToastsStore } from '@/stores/toasts'
import { useAutoSave } from './autoSave'
import { useCloseFlow } from './closeFlow'
import { useExternalWatchStore } from '@/stores/externalWatch'
import { installFakeHost, type FakeHost } from '@/testing/fakeHost'
import { isWindowOperation } from '@/testing/testBridge'
import { restoreSession, watchSession } from '@/session/session'
import { exportFileName, saveActive, saveActiveAs, saveErrorText } from './saving'

let host: FakeHost
beforeEach(() => {
  setActivePinia(createPinia())
  host = installFakeHost({
    '/d/a.md': { content: 'A', mtimeMs: 5000 },
    '/d/b.md': { content: 'B', mtimeMs: 5000 },
    '/d/crlf.txt': { content: 'one\r\ntwo\r\n', mtimeMs: 5000 },
  })
})
afterEach(async () => {
  vi.useRealTimers()
  // A settings change still waiting for its delay goes to this test's host, never to the next one's.
  await useSettingsStore().flushSettings()
})

const toasts = () => useToastsStore().items.map((t) => `${t.kind}:${t.text}`)
const writes = () => [...host.calls('write_file_atomic'), ...host.calls('save_text_at')].map((a) => `${a.path}=${a.content}`)
const shellCalls = () => host.sent.filter((r) => isWindowOperation(r.cmd)).map((r) => r.cmd)

async function open(...paths: string[]) {
  const tabs = useTabsStore()
  for (const p of paths) await tabs.openByPath(p, 'edit')
  return tabs
}

// Answers the next picker request with `answer` (a path or null) once it is shown.
async function answerPicker(answer: string | null) {
  const picker = useFilePickerStore()
  await vi.waitFor(() => expect(picker.visible).toBe(true))
  const request = { ...picker.request }
  picker.close(answer)
  return request
}

describe('saveErrorText and exportFileName', () => {
  it.each([
    [new IpcError('ENCODING_ERROR', '编码错误', 'encoding error: 原文件包含当前编码无法解码的字节；请另存为 UTF-8'), '原文件包含当前编码无法解码的字节；请另存为 UTF-8'],
    [new IpcError('ENCODING_ERROR', '编码错误', 'Encoding Error:   x'), 'x'],
    [new IpcError('ENCODING_ERROR', '编码错误', ''), '编码错误'],
    [new IpcError('IO_ERROR', '读写失败', 'io error: disk full'), '读写失败'],
  ])('%#', (error, text) => {
    expect(saveErrorText(error)).toBe(text)
  })

  it.each([
    ['/d/notes.md', 'html', 'notes.html'],
    ['/x/archive.tar.gz', 'pdf', 'archive.tar.pdf'],
    ['/home/u/a\\b.md', 'pdf', 'a\\b.pdf'],
    ['未命名.md', 'docx', '未命名.docx'],
    ['/d/.md', 'png', 'export.png'],
    ['README', 'html', 'README.html'],
    ['', 'pdf', 'export.pdf'],
  ])('%s as %s is %s', (path, ext, name) => {
    expect(exportFileName(path, ext)).toBe(name)
  })
})

describe('save and save as', () => {
  it('saves in place in the file encoding and line ends, then shows the saved toast', async () => {
    const tabs = await open('/d/crlf.txt')
    tabs.markDirty(tabs.activeId!, 'one\ntwo\nthree\n')
    await saveActive()
    expect(writes()).toEqual(['/d/crlf.txt=one\r\ntwo\r\nthree\r\n'])
    expect(tabs.activeTab!.isDirty).toBe(false)
    expect(toasts()).toEqual(['success:已保存 · crlf.txt'])
  })

  it('an encoding refusal keeps the tab dirty and shows the host sentence', async () => {
    host.files.get('/d/a.md')!.writeError = { code: 'ENCODING_ERROR', message: 'encoding error: 就地保存会丢失内容；请另存为 UTF-8' }
    const tabs = await open('/d/a.md')
    tabs.markDirty(tabs.activeId!, 'A2')
    await saveActive()
    expect(tabs.activeTab!.isDirty).toBe(true)
    expect(toasts()).toEqual(['error:保存失败：就地保存会丢失内容；请另存为 UTF-8'])
  })

  it('an untitled document goes through the picker; cancel leaves it untitled, a path retypes it as UTF-8', async () => {
    const tabs = useTabsStore()
    useSettingsStore().update({ lastWorkspace: '/ws' })
    tabs.newUntitled('draft', 'edit', 'md')
    const first = saveActive()
    const request = await answerPicker(null)
    await first
    expect(request).toMatchObject({ mode: 'save', title: '另存为', defaultName: '未命名.md', ext: 'md', initialPath: '/ws' })
    expect(tabs.activeTab).toMatchObject({ path: null, isDirty: true })

    const second = saveActiveAs()
    await answerPicker('/new/notes.qd')
    expect(await second).toBe('/new/notes.qd')
    expect(tabs.activeTab).toMatchObject({ path: '/new/notes.qd', title: 'notes.qd', kind: 'qd', encoding: 'utf-8', isDirty: false })
    expect(writes()).toEqual(['/new/notes.qd=draft'])
    expect(host.calls('allow_asset_dir')).toEqual([{ dir: '/new' }])
    expect(toasts()).toContain('success:已另存为 notes.qd')
  })

  it('an imported draft saved in another folder refers to its stored pictures from there', async () => {
    const tabs = useTabsStore()
    const pic = './assets/img-0123456789abcdef0123456789abcdef.png'
    tabs.newUntitled(`# R\n\n![](${pic})\n`, 'read', 'md', '', { title: 'r.docx → md', draftPath: '/w/docs/r.md' })
    const save = saveActiveAs()
    await answerPicker('/w/out/r.md')
    await save
    expect(writes()).toEqual(['/w/out/r.md=# R\n\n![](../docs/assets/img-0123456789abcdef0123456789abcdef.png)\n'])
    expect(tabs.activeTab).toMatchObject({ path: '/w/out/r.md', isDirty: false })
  })

  it('Save As into the open workspace lists the new file in the tree, opened down to it', async () => {
    const ws = useWorkspaceStore()
    await ws.openWorkspace('/d')
    const tabs = useTabsStore()
    tabs.newUntitled('draft', 'edit', 'md')
    const listings = () => host.calls('list_workspace_tree').length
    const before = listings()
    const saving = saveActiveAs()
    await answerPicker('/d/notes/new.md')
    expect(await saving).toBe('/d/notes/new.md')
    await vi.waitFor(() => expect(listings()).toBe(before + 1))
    expect(ws.expanded.has('/d/notes')).toBe(true)
    // Outside the workspace the tree is left alone.
    tabs.newUntitled('other', 'edit', 'md')
    const outside = saveActiveAs()
    await answerPicker('/elsewhere/x.md')
    await outside
    expect(listings()).toBe(before + 1)
  })

  it('Save As tells the mascot: a manual save when written, a save failure when the write fails', async () => {
    const pet = usePetStore()
    const saved = vi.spyOn(pet, 'notifySaved')
    const failed = vi.spyOn(pet, 'notifySaveError')
    const tabs = useTabsStore()
    tabs.newUntitled('draft', 'edit', 'md')
    const cancelled = saveActiveAs()
    await answerPicker(null)
    await cancelled
    expect(saved).not.toHaveBeenCalled()

    const ok = saveActiveAs()
    await answerPicker('/new/ok.md')
    expect(await ok).toBe('/new/ok.md')
    expect(saved.mock.calls).toEqual([[false]])

    host.failNext.set('save_text_at', { code: 'ENCODING_ERROR', message: 'encoding error: x' })
    tabs.newUntitled('other', 'edit', 'md')
    const bad = saveActiveAs()
    await answerPicker('/new/bad.md')
    expect(await bad).toBeNull()
    expect(failed.mock.calls).toEqual([['encoding']])
    expect(saved).toHaveBeenCalledTimes(1)
  })

  it('a preview tab cannot be saved', async () => {
    useTabsStore().openPreviewByPath('/d/x.pdf', 'pdf')
    await saveActive()
    expect(await saveActiveAs()).toBeNull()
    expect(writes()).toEqual([])
    expect(toasts()).toEqual(['info:预览标签为只读，无保存操作'])
  })
})

describe('closing with unsaved changes', () => {
  it('single mode: confirm saves and closes, cancel discards, a failing write keeps the tab', async () => {
    const tabs = await open('/d/a.md', '/d/b.md')
    const flow = useCloseFlow()
    const [a, b] = tabs.tabs
    tabs.markDirty(a.id, 'A2')
    tabs.markDirty(b.id, 'B2')

    await flow.closeTabAsk(a.id)
    expect(flow.dialog).toMatchObject({ visible: true, tabId: a.id })
    await flow.confirm()
    expect(writes()).toEqual(['/d/a.md=A2'])
    expect(tabs.tabs.map((t) => t.title)).toEqual(['b.md'])

    host.files.get('/d/b.md')!.writeError = { code: 'IO_ERROR', message: 'io error: disk full' }
    await flow.closeTabAsk(b.id)
    await flow.confirm()
    expect(tabs.tabs.map((t) => t.title)).toEqual(['b.md'])
    expect(toasts()).toContain('error:保存失败：磁盘读写失败')

    await flow.closeTabAsk(b.id)
    await flow.cancel()
    expect(tabs.tabs).toEqual([])
    expect(flow.dialog.visible).toBe(false)
  })

  it('dismissing the question (Escape, ×, mask) in single or batch mode closes nothing and keeps every edit', async () => {
    const tabs = await open('/d/a.md', '/d/b.md')
    const [a, b] = tabs.tabs
    tabs.markDirty(a.id, 'A2')
    tabs.markDirty(b.id, 'B2')
    const flow = useCloseFlow()
    await flow.closeTabAsk(a.id)
    flow.dismiss()
    expect(flow.dialog.visible).toBe(false)
    await flow.closeTabsAsk([a.id, b.id])
    expect(flow.mode).toBe('batch')
    flow.dismiss()
    expect(flow.dialog.visible).toBe(false)
    expect(tabs.tabs.map((t) => [t.title, t.content, t.isDirty])).toEqual([
      ['a.md', 'A2', true],
      ['b.md', 'B2', true],
    ])
    expect(writes()).toEqual([])
  })

  it('saving a dirty untitled background tab saves that tab, never the active one', async () => {
    const tabs = useTabsStore()
    const draft = tabs.newUntitled('draft text', 'edit', 'md')
    await open('/d/a.md')
    tabs.markDirty(tabs.activeId!, 'A edited')
    const flow = useCloseFlow()
    await flow.closeTabAsk(draft.id)
    const confirming = flow.confirm()
    await answerPicker('/d/draft.md')
    await confirming
    expect(writes()).toEqual(['/d/draft.md=draft text'])
    expect(tabs.tabs.map((t) => t.title)).toEqual(['a.md'])
    expect(tabs.activeTab).toMatchObject({ content: 'A edited', isDirty: true })
  })

  it('batch mode: a cancelled Save As closes nothing; tabs already written stay open and clean', async () => {
    const tabs = await open('/d/a.md', '/d/b.md')
    const draft = tabs.newUntitled('draft', 'edit', 'md')
    const [a, b] = tabs.tabs
    tabs.markDirty(a.id, 'A2')
    const flow = useCloseFlow()
    await flow.closeTabsAsk([a.id, b.id, draft.id])
    expect(flow.batchDirtyCount).toBe(2)
    const confirming = flow.confirm()
    await answerPicker(null)
    await confirming
    expect(tabs.tabs).toHaveLength(3)
    expect(a.isDirty).toBe(false)
    expect(writes()).toEqual(['/d/a.md=A2'])

    await flow.closeTabsAsk([a.id, b.id])
    expect(flow.dialog.visible).toBe(false)
    expect(tabs.tabs.map((t) => t.id)).toEqual([draft.id])
  })

  it('window mode: clean tabs close at once; a failing write keeps the window; saved ones exit', async () => {
    const tabs = await open('/d/a.md', '/d/b.md')
    const flow = useCloseFlow()
    const request = () => {
      const event = { defaultPrevented: false, preventDefault: () => (event.defaultPrevented = true) }
      flow.handleCloseRequest(event)
      return event.defaultPrevented
    }
    expect(request()).toBe(false)

    tabs.markDirty(tabs.tabs[1].id, 'B2')
    host.files.get('/d/b.md')!.writeError = { code: 'IO_ERROR', message: 'io error: disk full' }
    expect(request()).toBe(true)
    expect(flow.mode).toBe('window')
    await flow.confirm()
    expect(shellCalls()).not.toContain('window_destroy')
    expect(flow.exiting).toBe(false)

    delete host.files.get('/d/b.md')!.writeError
    expect(request()).toBe(true)
    await flow.cancel()
    expect(shellCalls()).not.toContain('window_destroy')

    request()
    await flow.confirm()
    expect(host.files.get('/d/b.md')!.content).toBe('B2')
    expect(shellCalls()).toContain('window_destroy')
    // The snapshot went out before the window.
    expect(host.sent.findIndex((r) => r.cmd === 'set_session')).toBeLessThan(host.sent.findIndex((r) => r.cmd === 'window_destroy'))
    expect(host.sent.some((r) => r.cmd === 'set_session')).toBe(true)
    tabs.markDirty(tabs.tabs[0].id, 'late edit')
    expect(request()).toBe(false)
  })
})

describe('closing the window', () => {
  const closeRequest = () => window.__tvShell!.emit('tv:window-close-requested', null)

  it('stores a settings change made just before, ahead of the window going, on both close paths', async () => {
    const tabs = await open('/d/a.md')
    const flow = useCloseFlow()
    const off = currentWindow().onCloseRequested((event) => flow.handleCloseRequest(event))
    const order = () => host.sent.map((r) => r.cmd).filter((cmd) => cmd === 'set_settings' || cmd === 'window_destroy')

    // No unsaved tab: the close request lets the window go.
    useSettingsStore().update({ editorMode: 'split' })
    closeRequest()
    await vi.waitFor(() => expect(order()).toEqual(['set_settings', 'window_destroy']))
    expect(host.calls('set_settings')[0]).toMatchObject({ settings: { editorMode: 'split' } })

    // An unsaved tab: saved through the question, then the window goes.
    tabs.markDirty(tabs.tabs[0].id, 'A2')
    useSettingsStore().update({ editorMode: 'read' })
    closeRequest()
    await vi.waitFor(() => expect(flow.mode).toBe('window'))
    await flow.confirm()
    expect(order()).toEqual(['set_settings', 'window_destroy', 'set_settings', 'window_destroy'])
    expect(host.calls('set_settings')[1]).toMatchObject({ settings: { editorMode: 'read' } })
    off()
  })

  it('stores the open tabs ahead of the window going, without a tab closed just before', async () => {
    const tabs = await open('/d/a.md', '/d/b.md')
    watchSession()
    const flow = useCloseFlow()
    const off = currentWindow().onCloseRequested((event) => flow.handleCloseRequest(event))
    await tabs.closeTab(tabs.tabs[1].id)
    closeRequest()
    await vi.waitFor(() => expect(shellCalls()).toContain('window_destroy'))
    const sent = host.sent.map((r) => r.cmd)
    expect(sent.lastIndexOf('set_session')).toBeLessThan(sent.indexOf('window_destroy'))
    const stored = host.calls('set_session').at(-1) as { snapshot: { tabs: { path: string }[] } }
    expect(stored.snapshot.tabs.map((t) => t.path)).toEqual(['/d/a.md'])
    off()
  })
})

describe('a save over an outside change', () => {
  it('save in place, auto save and save-and-close write nothing and ask the external-change question', async () => {
    vi.useFakeTimers()
    useSettingsStore().update({ autoSave: true, autoSaveDelayMs: 500 })
    const tabs = await open('/d/a.md')
    const scope = effectScope()
    scope.run(() => useAutoSave())
    const watch = useExternalWatchStore()
    const tab = tabs.activeTab!
    tabs.markDirty(tab.id, 'mine')
    host.files.set('/d/a.md', { content: 'theirs', mtimeMs: 7000 })

    await saveActive()
    expect(watch.conflict).toEqual({ tabId: tab.id, title: 'a.md' })
    // One call, expecting what was read; the host refused it.
    expect(host.calls('write_file_atomic')).toMatchObject([{ content: 'mine', expect: { size: 1, mtimeMs: 5000 } }])
    expect(host.calls('get_file_meta')).toEqual([])
    // An auto save while the question is open writes nothing either.
    tabs.markDirty(tab.id, 'mine 1')
    await vi.advanceTimersByTimeAsync(600)
    expect(host.calls('write_file_atomic')).toHaveLength(1)
    watch.resolveKeep()
    host.files.set('/d/a.md', { content: 'theirs again', mtimeMs: 8000 })
    tabs.markDirty(tab.id, 'mine 2')
    await vi.advanceTimersByTimeAsync(600)
    expect(watch.conflict).toEqual({ tabId: tab.id, title: 'a.md' })
    watch.resolveKeep()
    host.files.set('/d/a.md', { content: 'theirs 3', mtimeMs: 9000 })
    const flow = useCloseFlow()
    await flow.closeTabAsk(tab.id)
    await flow.confirm()
    expect(tabs.tabs).toHaveLength(1)
    expect(watch.conflict).not.toBeNull()

    expect(host.files.get('/d/a.md')!.content).toBe('theirs 3')
    expect(tab).toMatchObject({ content: 'mine 2', isDirty: true })
    expect(toasts()).toEqual([])

    // Once the user keeps their version, the next save writes it, without reading first.
    watch.resolveKeep()
    const reads = host.calls('read_file').length
    await saveActive()
    expect(host.files.get('/d/a.md')!.content).toBe('mine 2')
    expect(host.calls('read_file')).toHaveLength(reads)
    scope.stop()
  })

  it('a change that keeps the time and size is caught by the content while the time is too recent to tell', async () => {
    vi.useFakeTimers({ toFake: ['Date'] })
    vi.setSystemTime(6100)
    const tabs = await open('/d/a.md')
    const tab = tabs.activeTab!
    tabs.markDirty(tab.id, 'X')
    await saveActive()
    expect(writes()).toEqual(['/d/a.md=X'])
    const written = host.files.get('/d/a.md')!.mtimeMs
    // Another program writes as many bytes within the same clock tick.
    host.files.set('/d/a.md', { content: 'Y', mtimeMs: written })
    tabs.markDirty(tab.id, 'Z')
    await saveActive()
    expect(host.files.get('/d/a.md')!.content).toBe('Y')
    expect(useExternalWatchStore().conflict).toEqual({ tabId: tab.id, title: 'a.md' })

    // Unchanged since the application's own write: the save goes ahead.
    useExternalWatchStore().resolveKeep()
    await saveActive()
    tabs.markDirty(tab.id, 'W')
    await saveActive()
    expect(host.files.get('/d/a.md')!.content).toBe('W')
    expect(host.calls('write_file_atomic').map((a) => a.content)).toEqual(['X', 'Z', 'Z', 'W'])
  })
})

describe('restored drafts', () => {
  it('a draft whose file changed while the window was closed asks first; Ctrl+S and auto save write nothing until answered', async () => {
    vi.useFakeTimers()
    useSettingsStore().update({ autoSave: true, autoSaveDelayMs: 500 })
    // Both drafts were made against 'A' and 'B'; another program rewrote a.md and b.md since.
    const draft = (path: string, content: string, savedContent: string) =>
      ({ path, title: path.slice(3), kind: 'md', mode: 'edit', cursorLine: 1, isDirty: true, content, savedContent })
    host.session = { version: 1, activeIndex: 0, tabs: [draft('/d/a.md', 'mine A', 'A'), draft('/d/b.md', 'mine B', 'B'), draft('/d/crlf.txt', 'mine', 'one\r\ntwo\r\n')] }
    host.files.set('/d/a.md', { content: 'theirs A', mtimeMs: 7000 })
    host.files.set('/d/b.md', { content: 'theirs B', mtimeMs: 7000 })
    await restoreSession()
    const tabs = useTabsStore()
    const [a, b, unchanged] = tabs.tabs
    tabs.activate(a.id)
    const scope = effectScope()
    scope.run(() => useAutoSave())
    const watch = useExternalWatchStore()
    expect(watch.conflict).toEqual({ tabId: a.id, title: 'a.md' })

    await saveActive()
    tabs.markDirty(a.id, 'mine A 2')
    await vi.advanceTimersByTimeAsync(600)
    tabs.activate(b.id)
    await saveActive()
    await vi.advanceTimersByTimeAsync(600)
    expect(writes()).toEqual([])
    expect([host.files.get('/d/a.md')!.content, host.files.get('/d/b.md')!.content]).toEqual(['theirs A', 'theirs B'])

    // Keeping a.md's draft brings up b.md's question; a.md then saves over what was read.
    watch.resolveKeep()
    expect(watch.conflict).toEqual({ tabId: b.id, title: 'b.md' })
    tabs.activate(a.id)
    await saveActive()
    expect(host.files.get('/d/a.md')!.content).toBe('mine A 2')
    await watch.resolveReload()
    expect(b).toMatchObject({ content: 'theirs B', isDirty: false })
    expect(watch.conflict).toBeNull()

    // A file unchanged since the draft was made saves without a question.
    tabs.activate(unchanged.id)
    await saveActive()
    expect(host.files.get('/d/crlf.txt')!.content).toBe('mine')
    scope.stop()
  })
})

describe('auto save', () => {
  it('writes the active tab after the delay; a switch of tab within it drops the pending save', async () => {
    vi.useFakeTimers()
    useSettingsStore().update({ autoSave: true, autoSaveDelayMs: 800 })
    const tabs = await open('/d/a.md', '/d/b.md')
    const scope = effectScope()
    scope.run(() => useAutoSave())
    const [a, b] = tabs.tabs

    tabs.activate(a.id)
    await Promise.resolve()
    tabs.markDirty(a.id, 'A2')
    await vi.advanceTimersByTimeAsync(500)
    tabs.markDirty(a.id, 'A3')
    await vi.advanceTimersByTimeAsync(700)
    expect(writes()).toEqual([])
    await vi.advanceTimersByTimeAsync(100)
    expect(writes()).toEqual(['/d/a.md=A3'])
    expect(a.isDirty).toBe(false)
    expect(toasts()).toEqual(['info:已自动保存 · a.md'])

    tabs.markDirty(a.id, 'A4')
    await vi.advanceTimersByTimeAsync(400)
    tabs.activate(b.id)
    await vi.advanceTimersByTimeAsync(2000)
    expect(writes()).toEqual(['/d/a.md=A3'])
    expect(a.isDirty).toBe(true)

    // Untitled documents are never saved automatically.
    tabs.newUntitled('x', 'edit', 'md')
    tabs.markDirty(tabs.activeId!, 'xy')
    await vi.advanceTimersByTimeAsync(2000)
    expect(writes()).toEqual(['/d/a.md=A3'])
    scope.stop()
  })
})

describe('external-change watcher', () => {
  it('reloads a clean tab, asks for a dirty one once per outside change, and ignores its own saves', async () => {
    vi.useFakeTimers({ toFake: ['Date'] })
    let now = 100_000
    vi.setSystemTime(now)
    const step = () => vi.setSystemTime((now += 2000))
    const tabs = await open('/d/a.md')
    const watch = useExternalWatchStore()
    const tab = tabs.activeTab!

    await watch.checkActive()
    expect(tab.content).toBe('A')

    host.files.set('/d/a.md', { content: 'A from outside', mtimeMs: 9000 })
    await watch.checkActive() // within 1500 ms of the last check
    expect(tab.content).toBe('A')
    step()
    await watch.checkActive()
    expect(tab).toMatchObject({ content: 'A from outside', isDirty: false })
    expect(toasts()).toEqual(['success:已按磁盘上的新版本载入'])

    // Rewritten with the same text: no question.
    host.files.set('/d/a.md', { content: 'A from outside', mtimeMs: 9500 })
    step()
    await watch.checkActive()
    expect(watch.conflict).toBeNull()

    tabs.markDirty(tab.id, 'mine')
    await saveActive()
    step()
    await watch.checkActive()
    expect(watch.conflict).toBeNull()
    // The save itself read nothing back.
    expect(host.calls('read_file')).toHaveLength(4)

    tabs.markDirty(tab.id, 'mine again')
    host.files.set('/d/a.md', { content: 'theirs', mtimeMs: 20000 })
    step()
    await watch.checkActive()
    expect(watch.conflict).toEqual({ tabId: tab.id, title: 'a.md' })
    watch.resolveKeep()
    step()
    await watch.checkActive()
    expect(watch.conflict).toBeNull()
    expect(tab.content).toBe('mine again')

    host.files.set('/d/a.md', { content: 'theirs 2', mtimeMs: 30000 })
    step()
    await watch.checkActive()
    await watch.resolveReload()
    expect(tab).toMatchObject({ content: 'theirs 2', isDirty: false })
  })
})
