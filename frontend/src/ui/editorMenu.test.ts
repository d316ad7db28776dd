import { beforeEach, describe, expect, it } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { useI18n } from '@/i18n'
import { buildEditorMenu, type EditorMenuState, type MenuEntry } from './editorMenu'

let t: (key: string) => string
beforeEach(() => {
  setActivePinia(createPinia())
  t = useI18n().t
})

const state = (over: Partial<EditorMenuState> = {}): EditorMenuState => ({
  ctx: { x: 0, y: 0 },
  canReload: true,
  pageFull: false,
  focusMode: false,
  showLineNumbers: true,
  lineWrap: false,
  plainText: false,
  svg: false,
  readLayout: 'medium',
  previewTheme: 'github',
  barMode: 'auto',
  mode: 'split',
  ...over,
})

// Top-level labels, sub-menus as "label>child|child".
function outline(entries: MenuEntry[]): string[] {
  return entries.map((e) =>
    e.kind === 'sep' ? '-' : e.kind !== 'sub' ? e.label : `${e.label}>${e.children.map((c) => (c.kind === 'sep' ? '-' : c.kind === 'item' ? c.label : '')).join('|')}`,
  )
}

describe('editor context menu entries', () => {
  it('a Markdown source request in split mode: copy sub-menu, table and format entries, no layout and no modes', () => {
    expect(outline(buildEditorMenu(state(), t))).toEqual([
      '刷新',
      '全屏',
      '专注模式',
      '显示行号',
      '-',
      '搜索',
      '复制>复制原文|复制为公众号|复制为知乎',
      '-',
      '插入表格',
      '标题>正文|一级标题|二级标题|三级标题|四级标题|五级标题|六级标题',
      '-',
      '加粗',
      '斜体',
      '引用',
      '代码块',
      '行内代码',
      '-',
      '无序列表',
      '有序列表',
      '任务项',
      '-',
      '链接',
    ])
  })

  it('page fullscreen offers read from a source view, in the fullscreen entry exit', () => {
    const labels = outline(buildEditorMenu(state({ pageFull: true }), t))
    expect(labels).toContain('阅读')
    expect(labels).toContain('退出全屏')
    expect(labels).not.toContain('编辑')
  })

  it('a rendered Markdown view offers copy all, preview themes, layout and the other modes', () => {
    const entries = buildEditorMenu(state({ ctx: { x: 0, y: 0, read: true }, mode: 'read' }), t)
    const labels = outline(entries)
    expect(labels).toContain('复制全文')
    expect(labels).not.toContain('显示行号')
    expect(labels.filter((l) => l === '编辑' || l === '分栏' || l === '阅读')).toEqual(['编辑', '分栏'])
    const theme = entries.find((e) => e.kind === 'sub' && e.label === '预览主题')
    expect(theme?.kind === 'sub' && theme.children.map((c) => c.kind === 'item' && c.checked)).toEqual([
      false, true, false, false, false, false, false,
    ])
    expect(labels).toContain('内容版式>窄|中|宽|自适应')
  })

  it('in a table the table sub-menu, with equal-width align disabled unless the table is narrow', () => {
    const table = (wideAlignable: boolean) => {
      const sub = buildEditorMenu(state({ ctx: { x: 0, y: 0, inTable: true, wideAlignable } }), t).find(
        (e) => e.kind === 'sub' && e.label === '表格',
      )
      return sub?.kind === 'sub' ? sub.children.filter((c) => c.kind === 'item') : []
    }
    const items = table(false)
    expect(items.map((i) => i.kind === 'item' && [i.action, !!i.danger, !!i.disabled])).toEqual([
      [{ type: 'op', id: 'insert' }, false, false],
      [{ type: 'op', id: 'row-before' }, false, false],
      [{ type: 'op', id: 'row-after' }, false, false],
      [{ type: 'op', id: 'row-delete' }, true, false],
      [{ type: 'op', id: 'col-before' }, false, false],
      [{ type: 'op', id: 'col-after' }, false, false],
      [{ type: 'op', id: 'col-delete' }, true, false],
      [{ type: 'op', id: 'normalize' }, false, false],
      [{ type: 'op', id: 'align-wide' }, false, true],
    ])
    const wide = table(true).at(-1)
    expect(wide?.kind === 'item' && wide.disabled).toBe(false)
  })

  it.each([
    [{ engine: 'code' as const }, { plainText: false }, ['刷新', '全屏', '专注模式', '自动换行', '-', '搜索代码', '复制代码', '粘贴代码']],
    [{ engine: 'code' as const }, { plainText: true, svg: true }, ['刷新', '全屏', '专注模式', '自动换行', '格式化', '-', '搜索文本', '复制文本', '粘贴文本']],
    [{ engine: 'frame' as const, frame: 'image' as const }, { canReload: false }, ['全屏', '复制图片', '-', '预览工具条>自动浮出|始终显示|隐藏|-|回到默认位置']],
    [{ engine: 'frame' as const, frame: 'svg' as const }, {}, ['刷新', '全屏', '导出为图片', '-', '预览工具条>自动浮出|始终显示|隐藏|-|回到默认位置']],
    [{ engine: 'qd' as const, read: true }, { mode: 'read' as const }, ['刷新', '全屏', '专注模式', '-', '搜索', '复制全文', '-', '内容版式>窄|中|宽|自适应', '编辑']],
  ])('%o with %o', (ctx, over, expected) => {
    expect(outline(buildEditorMenu(state({ ctx: { x: 0, y: 0, ...ctx }, ...over }), t))).toEqual(expected)
  })
})
