import { afterEach, describe, expect, it, vi } from 'vitest'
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
