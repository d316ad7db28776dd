import { beforeEach, describe, expect, it } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { useConfirmStore } from '@/stores/confirm'
import { useFilePickerStore } from '@/stores/filePicker'
import { useSettingsStore } from '@/stores/settings'
import { useTabsStore } from '@/stores/tabs'
import { useToastsStore } from '@/stores/toasts'
import { useWorkspaceStore } from '@/stores/workspace'
import { installFakeHost, type FakeHost } from '@/testing/fakeHost'
import { useSidebarStore } from '@/stores/sidebar'
import {
  createWorkspaceAsk,
  openWorkspaceAsk,
  removeAllWorkspaces,
  reopenLastWorkspace,
  switchWorkspace,
} from './workspaceActions'

let host: FakeHost
beforeEach(() => {
  setActivePinia(createPinia())
  host = installFakeHost({ '/home/u/w/a.md': { content: 'A' }, '/home/u/v/b.md': { content: 'B' } })
})

const toasts = () => useToastsStore().items.map((i) => [i.kind, i.text])
const tick = () => new Promise((r) => setTimeout(r, 0))

describe('open and create', () => {
  it('opens the picked folder and shows the sidebar; the picker starts at the last workspace', async () => {
    useSettingsStore().update({ lastWorkspace: '/home/u/v' })
    const picker = useFilePickerStore()
    const done = openWorkspaceAsk()
    expect(picker.request).toMatchObject({ mode: 'open', title: '打开工作区', initialPath: '/home/u/v' })
    picker.close('/home/u/w')
    await done
    expect(useWorkspaceStore().root).toBe('/home/u/w')
    expect(useSidebarStore().shown).toBe(true)
  })

  it('creates next to the current workspace, stays open on failure and opens the new folder', async () => {
    await useWorkspaceStore().openWorkspace('/home/u/w')
    const picker = useFilePickerStore()
    const done = createWorkspaceAsk()
    await tick()
    expect(picker.request).toMatchObject({ mode: 'create', initialPath: '/home/u', defaultName: '新工作区' })
    host.failNext.set('create_workspace', { code: 'CONFLICT', message: '已存在同名条目: w' })
    await picker.create('/home/u', 'w')
    expect(picker.visible).toBe(true)
    expect(picker.busy).toBe(false)
    expect(toasts()).toEqual([['error', expect.stringMatching(/^新建工作区失败：/)]])
    await picker.create('/home/u', 'fresh')
    await done
    expect(picker.visible).toBe(false)
    expect(useWorkspaceStore().root).toBe('/home/u/fresh')
    expect(toasts()[1]).toEqual(['success', '已新建工作区：fresh'])
  })

  it('starts a new workspace where the host suggests when there is no workspace yet', async () => {
    const done = createWorkspaceAsk()
    await tick()
    expect(useFilePickerStore().request.initialPath).toBe('/home/u/Documents')
    useFilePickerStore().close(null)
    await done
  })
})

describe('switch and remove all', () => {
  it('does nothing for the current workspace and closes every tab otherwise', async () => {
    const ws = useWorkspaceStore()
    const tabs = useTabsStore()
    await ws.openWorkspace('/home/u/w')
    await tabs.openByPath('/home/u/w/a.md', 'read')
    await switchWorkspace('/home/u/w')
    expect(tabs.tabs).toHaveLength(1)
    await switchWorkspace('/home/u/v')
    expect(tabs.tabs).toHaveLength(0)
    expect(ws.root).toBe('/home/u/v')
    expect(toasts()).toEqual([['success', '已切换工作区：v']])
  })

  it('asks first with unsaved changes; staying keeps everything', async () => {
    const ws = useWorkspaceStore()
    const tabs = useTabsStore()
    await ws.openWorkspace('/home/u/w')
    const tab = await tabs.openByPath('/home/u/w/a.md', 'read')
    tabs.markDirty(tab!.id, 'changed')
    const confirm = useConfirmStore()
    const stay = switchWorkspace('/home/u/v')
    expect(confirm.question).toMatchObject({ title: '切换工作区', cancelText: '留在当前工作区' })
    confirm.cancel()
    await stay
    expect([ws.root, tabs.tabs.length]).toEqual(['/home/u/w', 1])
    const go = switchWorkspace('/home/u/v')
    confirm.confirm()
    await go
    expect([ws.root, tabs.tabs.length]).toEqual(['/home/u/v', 0])
  })

  it('remove all counts the unsaved tabs, closes the workspace and touches no file', async () => {
    const ws = useWorkspaceStore()
    const tabs = useTabsStore()
    await ws.openWorkspace('/home/u/w')
    const tab = await tabs.openByPath('/home/u/w/a.md', 'read')
    tabs.markDirty(tab!.id, 'changed')
    const done = removeAllWorkspaces()
    const confirm = useConfirmStore()
    expect(confirm.question?.message).toBe('有 1 个未保存文档将丢失，历史列表与当前工作区将被清空（不删除磁盘文件）。确定继续？')
    confirm.confirm()
    await done
    expect([ws.root, tabs.tabs.length, useSettingsStore().settings.recentWorkspaces]).toEqual([null, 0, []])
    expect(host.calls('delete_entry')).toEqual([])
  })
})

describe('reopenLastWorkspace', () => {
  it('keeps the setting and says so when the folder is gone', async () => {
    useSettingsStore().update({ lastWorkspace: '/gone', recentWorkspaces: ['/gone'] })
    await reopenLastWorkspace()
    expect(useSettingsStore().settings.lastWorkspace).toBe('/gone')
    expect(toasts()).toEqual([['info', '上次工作区不可用，可重新打开']])
    expect(useSidebarStore().shown).toBe(false)
  })
})
