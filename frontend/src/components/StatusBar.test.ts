import { beforeEach, describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { setLanguage } from '@/i18n'
import { useEditorStore } from '@/stores/editor'
import { useSettingsStore } from '@/stores/settings'
import { useTabsStore } from '@/stores/tabs'
import StatusBar from './StatusBar.vue'

// Each test starts in Chinese: the language is the catalogue's own state, and one test switches it.
beforeEach(() => {
  setActivePinia(createPinia())
  setLanguage('zh-CN')
})

const READ = { path: '/d/w.txt', content: 'x', encoding: 'utf-16le', hadBom: true, isUtf8: false, hadDecodeErrors: false, size: 2, mtimeMs: 0 }

type Setup = (stores: { tabs: ReturnType<typeof useTabsStore>; editor: ReturnType<typeof useEditorStore> }) => void

describe('StatusBar', () => {
  const cases: Array<[string, string, Setup, string[]]> = [
    ['no document', 'split', () => {}, ['无文档', '就绪', '字数 0', '行 0', '光标 L1:C1', '分栏']],
    [
      'an untitled Markdown draft',
      'edit',
      ({ tabs, editor }) => {
        tabs.newUntitled('# hi', 'edit')
        editor.wordCount = 12345
        editor.lineCount = 1200
        editor.setCursor(7, 3)
      },
      ['未命名.md', '未保存', '字数 12,345', '行 1,200', '光标 L7:C3', '仅编辑', 'utf-8'],
    ],
    ['a saved file read as UTF-16', 'split', ({ tabs }) => tabs.openFile(READ, 'split'), ['w.txt', '已保存', '字数 0', '行 0', '光标 L1:C1', '分栏', 'utf-16le']],
    [
      'a save in place running',
      'split',
      ({ tabs, editor }) => {
        tabs.newUntitled('x', 'split')
        editor.saving = true
      },
      ['未命名.md', '保存中…', '字数 0', '行 0', '光标 L1:C1', '分栏', 'utf-8'],
    ],
    ['read mode has no cursor', 'read', ({ tabs }) => tabs.openFile(READ, 'read'), ['w.txt', '已保存', '字数 0', '行 0', '阅读', 'utf-16le']],
    [
      'a preview tab after a text tab: no counts, caret, mode or encoding of its own',
      'split',
      ({ tabs, editor }) => {
        tabs.newUntitled('# hi', 'split')
        editor.setCursor(7, 3)
        tabs.openPreviewByPath('/d/report.pdf', 'pdf')
      },
      ['report.pdf', '已保存'],
    ],
    ['an unknown mode is shown as it is', 'zoom', () => {}, ['无文档', '就绪', '字数 0', '行 0', '光标 L1:C1', 'zoom']],
  ]
  it.each(cases)('%s', (_name, mode, setup, texts) => {
    setup({ tabs: useTabsStore(), editor: useEditorStore() })
    const bar = mount(StatusBar, { props: { mode } })
    const items = bar.findAll('.tv-statusbar > span').map((s) => s.text()).filter((s) => s !== '')
    expect(items).toEqual(texts)
    bar.unmount()
  })

  it('tones the save state and follows the language', async () => {
    const tabs = useTabsStore()
    const tab = tabs.newUntitled('', 'edit')
    const bar = mount(StatusBar, { props: { mode: 'edit' } })
    expect(bar.find('.tv-status-save').classes()).toContain('tv-status-save--ok')
    tabs.markDirty(tab.id, 'x')
    await bar.vm.$nextTick()
    expect(bar.find('.tv-status-save').classes()).toContain('tv-status-save--warn')
    useSettingsStore().update({ language: 'en-US' })
    await bar.vm.$nextTick()
    expect(bar.find('.tv-status-save').text()).toBe('Unsaved')
    expect(bar.find('[data-tv-status="mode"]').text()).toBe('Edit')
    // The count is of characters, and the English text says so.
    useEditorStore().wordCount = 1234
    await bar.vm.$nextTick()
    expect(bar.find('[data-tv-status="words"]').text()).toBe('1,234 characters')
  })
})
