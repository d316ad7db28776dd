import { beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { useConfirmStore } from '@/stores/confirm'
import { useEditorStore } from '@/stores/editor'
import { useSettingsStore } from '@/stores/settings'
import { useTabsStore } from '@/stores/tabs'
import { useToastsStore } from '@/stores/toasts'
import { runEditorMenuAction } from './editorMenuActions'
import { installFakeHost } from '@/testing/fakeHost'

beforeEach(() => {
  setActivePinia(createPinia())
  installFakeHost({ '/d/a.md': { content: 'A' } })
})

describe('editor menu actions', () => {
  it('changes the settings the entries name', async () => {
    const settings = useSettingsStore()
    settings.update({ previewBarX: 0.9, previewBarBottom: 300, focusMode: false, codeLineWrap: true })
    await runEditorMenuAction({ type: 'barReset' })
    await runEditorMenuAction({ type: 'toggleFocus' })
    await runEditorMenuAction({ type: 'toggleWrap' })
    await runEditorMenuAction({ type: 'barMode', value: 'hidden' })
    await runEditorMenuAction({ type: 'layout', value: 'wide' })
    const s = settings.settings
    expect([s.previewBarX, s.previewBarBottom, s.focusMode, s.codeLineWrap, s.previewBarMode, s.readLayout]).toEqual([
      0.5, 8, true, false, 'hidden', 'wide',
    ])
  })

  it('a mode entry sets the view and the mode new documents open in; fullscreen toggles', async () => {
    await runEditorMenuAction({ type: 'mode', value: 'read' })
    await runEditorMenuAction({ type: 'fullscreen' })
    expect([useEditorStore().mode, useSettingsStore().settings.editorMode, useEditorStore().pageFull]).toEqual([
      'read',
      'read',
      true,
    ])
  })

  it('find without a document asks to open one first; reload of a dirty tab asks before it takes the file again', async () => {
    await runEditorMenuAction({ type: 'search' })
    expect(useToastsStore().items.map((i) => i.text)).toEqual(['请先打开文档，再按 Ctrl+F 查找'])
    const tabs = useTabsStore()
    const tab = await tabs.openByPath('/d/a.md', 'read')
    tabs.markDirty(tab.id, 'mine')
    const confirm = useConfirmStore()
    const reloading = runEditorMenuAction({ type: 'refresh' })
    await vi.waitFor(() => expect(confirm.current?.message).toBe('该文档有未保存的修改，刷新将从磁盘重读并丢弃这些修改。确定继续？'))
    expect(tab.content).toBe('mine')
    confirm.answer(true)
    await reloading
    expect([tab.content, tab.isDirty]).toEqual(['A', false])
    expect(useToastsStore().items.map((i) => i.text)).toContain('已从磁盘刷新')
  })
})
