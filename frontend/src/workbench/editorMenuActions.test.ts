import { beforeEach, describe, expect, it } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { useEditorStore } from '@/stores/editor'
import { useSearchStore } from '@/stores/search'
import { useSettingsStore } from '@/stores/settings'
import { useTabsStore } from '@/stores/tabs'
import { useToastsStore } from '@/stores/toasts'
import { runEditorMenuAction } from './editorMenuActions'

beforeEach(() => {
  setActivePinia(createPinia())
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
    useTabsStore().newUntitled('<p>x</p>', 'split', 'html')
    await runEditorMenuAction({ type: 'mode', value: 'read' })
    await runEditorMenuAction({ type: 'fullscreen' })
    expect([useEditorStore().mode, useSettingsStore().settings.editorMode, useEditorStore().pageFull]).toEqual([
      'read',
      'read',
      true,
    ])
  })

  it('find asks to open a document first, and with one opens the panel for finding in it', async () => {
    await runEditorMenuAction({ type: 'search' })
    expect(useToastsStore().items.map((i) => i.text)).toEqual(['请先打开文档，再按 Ctrl+F 查找'])
    expect(useSearchStore().visible).toBe(false)
    useTabsStore().newUntitled('x', 'edit')
    useSearchStore().setMode('global')
    await runEditorMenuAction({ type: 'search' })
    expect([useSearchStore().visible, useSearchStore().mode]).toEqual([true, 'file'])
  })
})
