import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { useEditorStore } from '@/stores/editor'
import { useSettingsStore } from '@/stores/settings'
import { useTabsStore } from '@/stores/tabs'
import { useToastsStore } from '@/stores/toasts'
import { newFromTemplate } from '@/workbench/newFromTemplate'
import { docTemplates, shortDate } from './templates'

const byId = (id: string) => docTemplates.find((t) => t.id === id)!

describe('docTemplates', () => {
  afterEach(() => vi.useRealTimers())

  it('lists blank, note and plan in that order; blank has no rich-text body', () => {
    expect(docTemplates.map((t) => [t.id, t.name])).toEqual([
      ['blank', '空白文档'],
      ['note', '笔记模板'],
      ['bid', '方案骨架'],
    ])
    expect(byId('blank').content).toBe('')
    expect(byId('blank').contentHtml).toBeUndefined()
  })

  it('writes the short date without zero padding', () => {
    expect(shortDate(new Date(2026, 11, 14))).toBe('2026/12/14')
    expect(shortDate(new Date(2027, 0, 5))).toBe('2027/1/5')
  })

  it('a note created on two days carries each day’s date, in both bodies', () => {
    vi.useFakeTimers()
    vi.setSystemTime(new Date(2026, 11, 14, 9, 0))
    const first = byId('note').content
    vi.setSystemTime(new Date(2027, 0, 5, 9, 0))
    const second = byId('note').content
    expect(first).toContain('> 日期：2026/12/14')
    expect(second).toContain('> 日期：2027/1/5')
    expect(byId('note').contentHtml).toContain('<p>日期：2027/1/5</p>')
    expect(second).not.toContain('{{DATE}}')
  })

  it('the note skeleton keeps its headings and items in order', () => {
    const lines = byId('note').content.split('\n').filter((l) => l !== '')
    expect(lines.slice(0, 1)).toEqual(['# 笔记标题'])
    expect(lines.slice(3)).toEqual(['## 背景', '## 要点', '- ', '## 详情', '## 待办', '- [ ] ', '## 参考', '- '])
    expect(byId('note').contentHtml!.match(/<h2>/g)).toHaveLength(5)
  })

  it('the plan has eight sections and pipe tables with a separator row', () => {
    const md = byId('bid').content
    expect(md.startsWith('# XX 项目建设方案\n')).toBe(true)
    expect(md.match(/^## /gm)).toHaveLength(8)
    expect(md).toContain('| 阶段 | 内容 | 交付物 | 周期 |\n| --- | --- | --- | --- |\n| 一 | 需求调研 | 调研报告 | 2 周 |')
    expect(md).toContain('- 质保期：\n- 响应时效：\n- 服务方式：')
    const html = byId('bid').contentHtml!
    expect(html.match(/<table /g)).toHaveLength(6)
    expect(html).toContain('<tr><th>术语</th><th>说明</th></tr><tr><td><br></td><td><br></td></tr>')
    // The section with a list has no empty paragraph under its heading.
    expect(html).toContain('<h2>八、售后服务</h2><ul>')
  })
})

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
})
