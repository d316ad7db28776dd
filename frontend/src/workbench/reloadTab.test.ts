import { beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { useConfirmStore } from '@/stores/confirm'
import { useTabsStore } from '@/stores/tabs'
import { useToastsStore } from '@/stores/toasts'
import { installFakeHost, type FakeHost } from '@/testing/fakeHost'
import { confirmAndReload } from './reloadTab'

let host: FakeHost
beforeEach(() => {
  setActivePinia(createPinia())
  host = installFakeHost({ '/d/a.md': { content: 'disk' } })
})

const toasts = () => useToastsStore().items.map((i) => [i.kind, i.text])

async function dirtyTab() {
  const tabs = useTabsStore()
  const tab = await tabs.openByPath('/d/a.md', 'edit')
  host.files.set('/d/a.md', { content: 'disk, changed' })
  tabs.markDirty(tab.id, 'mine')
  return tab
}

describe('confirmAndReload', () => {
  it('asks in danger style for a dirty tab; declining keeps the edits and reads nothing', async () => {
    const tab = await dirtyTab()
    const reads = host.calls('read_file').length
    const reloading = confirmAndReload(tab.id)
    const confirm = useConfirmStore()
    await vi.waitFor(() => expect(confirm.current).not.toBeNull())
    expect(confirm.current).toMatchObject({ title: '刷新', danger: true })
    confirm.answer(false)
    expect(await reloading).toBe(false)
    expect([tab.content, tab.isDirty]).toEqual(['mine', true])
    expect(host.calls('read_file')).toHaveLength(reads)
    expect(toasts()).toEqual([])
  })

  it('confirmed, or for a clean tab at once: the file is read again and the success toast shows', async () => {
    const tab = await dirtyTab()
    const reloading = confirmAndReload(tab.id)
    await vi.waitFor(() => expect(useConfirmStore().current).not.toBeNull())
    useConfirmStore().answer(true)
    expect(await reloading).toBe(true)
    expect([tab.content, tab.isDirty]).toEqual(['disk, changed', false])

    host.files.set('/d/a.md', { content: 'third' })
    expect(await confirmAndReload(tab.id)).toBe(true)
    expect(useConfirmStore().current).toBeNull()
    expect(tab.content).toBe('third')
    expect(toasts()).toEqual([['success', '已从磁盘刷新']])
  })

  it('a failed read shows its message; an untitled tab is left alone', async () => {
    const tabs = useTabsStore()
    const tab = await tabs.openByPath('/d/a.md', 'edit')
    host.files.delete('/d/a.md')
    expect(await confirmAndReload(tab.id)).toBe(false)
    expect(toasts()).toEqual([['error', '路径不存在']])
    const untitled = tabs.newUntitled('x', 'edit')
    expect(await confirmAndReload(untitled.id)).toBe(false)
    expect(toasts()).toHaveLength(1)
  })
})
