import { beforeEach, describe, expect, it, vi } from 'vitest'
import { registerEngine } from '@/engineApi/activeEngine'
import { createPinia, setActivePinia } from 'pinia'
import { useEditorStore } from '@/stores/editor'
import { useSettingsStore } from '@/stores/settings'
import { useTabsStore } from '@/stores/tabs'
import { useToastsStore } from '@/stores/toasts'
import { fakeEngine } from '@/testing/fakeEngine'
import { docTemplates } from '@/welcome/templates'
import { newFromTemplate } from './newFromTemplate'

const byId = (id: string) => docTemplates.find((t) => t.id === id)!

describe('newFromTemplate', () => {
  beforeEach(() => setActivePinia(createPinia()))

  const toasts = () => useToastsStore().items.map((i) => i.text)

  it.each([
    // engine, editorMode, template, kind, mode, content head, toast
    ['markdown', 'read', 'note', 'md', 'read', '# 笔记标题', '已按「笔记模板」新建'],
    ['markdown', 'read', 'blank', 'md', 'edit', '', '已按「空白文档」新建'],
    ['wangeditor', 'read', 'bid', 'qd', 'edit', '<h1>XX 项目建设方案</h1>', '已按「方案骨架」新建'],
    ['wangeditor', 'split', 'blank', 'qd', 'edit', '', '已新建 .qd 富文本文档'],
  ])('%s engine, %s setting, %s → %s tab in %s', (engine, editorMode, id, kind, mode, head, toast) => {
    useSettingsStore().update({ editorEngine: engine, editorMode })
    const tab = newFromTemplate(byId(id))
    expect(tab.kind).toBe(kind)
    expect(tab.mode).toBe(mode)
    expect(useEditorStore().mode).toBe(mode)
    expect(tab.content.startsWith(head)).toBe(true)
    expect(useTabsStore().activeId).toBe(tab.id)
    expect(toasts()).toEqual([toast])
  })

  it('gives the new document’s editor the caret', async () => {
    document.body.innerHTML = '<div class="tv-engine-host"><div class="cm-content" contenteditable="true"></div></div>'
    const source = document.querySelector<HTMLElement>('.cm-content')!
    registerEngine('md', fakeEngine({ focusEditor: () => source.focus() }))
    try {
      newFromTemplate(byId('blank'))
      await vi.waitFor(() => expect(document.activeElement).toBe(source))
    } finally {
      registerEngine('md', null)
      document.body.innerHTML = ''
    }
  })
})
