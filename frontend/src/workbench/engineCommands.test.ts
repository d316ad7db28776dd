import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { registerEngine } from '@/engineApi/activeEngine'
import { useEditorStore } from '@/stores/editor'
import { useTabsStore } from '@/stores/tabs'
import { useToastsStore } from '@/stores/toasts'
import { fakeEngine, type FakeEngineParts } from '@/testing/fakeEngine'
import { installFakeHost } from '@/testing/fakeHost'
import { beautifyActive, copyAll, formatCommand, pasteText, tableCommand } from './engineCommands'
import { createScrollMemory } from './scrollMemory'

// An engine that records the operations called on it.
function recordingEngine(extra: FakeEngineParts = {}) {
  const calls: unknown[][] = []
  const rec =
    (name: string) =>
    (...args: unknown[]) => {
      calls.push([name, ...args])
    }
  const engine = fakeEngine({
    focusEditor: rec('focusEditor'),
    insert: rec('insert'),
    ...extra,
    formatting: {
      wrapSelection: rec('wrapSelection'),
      setHeading: rec('setHeading'),
      setBlockFormat: rec('setBlockFormat'),
      insertTable: rec('insertTable'),
      ...extra.formatting,
    },
  })
  return { engine, calls }
}

const toasts = () => useToastsStore().items.map((i) => [i.kind, i.text])

beforeEach(() => {
  setActivePinia(createPinia())
  installFakeHost({ '/d/a.md': { content: '##   a\n\n\n\nb' }, '/d/p.svg': { content: '<svg><g/></svg>' }, '/d/x.py': { content: 'x' } })
})
afterEach(() => {
  registerEngine('md', null)
  registerEngine('code', null)
})

describe('format dispatch', () => {
  it('maps each id to its engine operation with the texts of the current language', async () => {
    const { engine, calls } = recordingEngine()
    registerEngine('md', engine)
    await useTabsStore().openByPath('/d/a.md', 'split')
    useEditorStore().setMode('split')
    formatCommand('bold')
    formatCommand('codeBlock')
    formatCommand('h3', true)
    formatCommand('task')
    formatCommand('plain')
    expect(calls).toEqual([
      ['wrapSelection', '**', '**', '加粗文本'],
      ['wrapSelection', '\n```\n', '\n```\n', '代码'],
      ['setHeading', 3, '标题文字'],
      ['focusEditor'],
      ['setBlockFormat', 'task', '待办事项'],
      ['setBlockFormat', 'plain', undefined],
    ])
  })

  it('in read mode only shows the read-only toast; without a tab does nothing', async () => {
    const { engine, calls } = recordingEngine()
    registerEngine('md', engine)
    formatCommand('bold')
    expect([calls, toasts()]).toEqual([[], []])
    await useTabsStore().openByPath('/d/a.md', 'read')
    useEditorStore().setMode('read')
    formatCommand('bold', true)
    expect(calls).toEqual([])
    expect(toasts()).toEqual([['info', '阅读模式不可编辑，Alt+E/W/R 可切换视图']])
  })
})

describe('table commands', () => {
  it('insert focuses; an impossible operation explains itself', async () => {
    const tableOp = vi.fn((op: string) => op === 'row-after')
    const { engine, calls } = recordingEngine({ formatting: { tableOp } })
    registerEngine('md', engine)
    await useTabsStore().openByPath('/d/a.md', 'edit')
    tableCommand('insert')
    tableCommand('row-after')
    tableCommand('align-wide')
    expect(calls).toEqual([['insertTable'], ['focusEditor'], ['focusEditor']])
    expect(tableOp.mock.calls).toEqual([['row-after'], ['align-wide']])
    expect(toasts()).toEqual([['info', '请把光标放进表格内；等宽对齐仅适用于窄表（长文本表请用「整理表格」）']])
  })
})

describe('clipboard commands', () => {
  it('copies the whole text, refuses an empty one, and reports a blocked clipboard', async () => {
    const writeText = vi.fn(async () => {})
    const readText = vi.fn(async () => 'pasted')
    Object.defineProperty(navigator, 'clipboard', { value: { writeText, readText }, configurable: true })
    let text = 'all of it'
    const { engine, calls } = recordingEngine({ export: { copyAllText: () => text } })
    registerEngine('md', engine)
    await useTabsStore().openByPath('/d/a.md', 'edit')
    await copyAll()
    text = ''
    await copyAll()
    await pasteText()
    writeText.mockRejectedValueOnce(new Error('denied'))
    text = 'again'
    await copyAll()
    expect(writeText.mock.calls).toEqual([['all of it'], ['again']])
    expect(calls).toEqual([['insert', 'pasted']])
    expect(toasts()).toEqual([
      ['success', '全文已复制到剪贴板'],
      ['info', '当前文件没有内容'],
      ['error', '剪贴板不可用，请用 Ctrl+C 操作'],
    ])
  })
})

describe('beautify', () => {
  it('tidies Markdown as an engine edit, formats SVG, refuses other kinds', async () => {
    const shown = vi.spyOn(useToastsStore(), 'showToast')
    const tabs = useTabsStore()
    const replaced: string[][] = []
    const { engine } = recordingEngine({
      replace: { replaceDocText: (next, expected) => (replaced.push([next, expected]), true) },
    })
    registerEngine('md', engine)
    await beautifyActive()
    await tabs.openByPath('/d/a.md', 'edit')
    await beautifyActive()
    expect(replaced).toEqual([['## a\n\nb\n', '##   a\n\n\n\nb']])
    tabs.markDirty(tabs.activeTab!.id, '## a\n\nb\n')
    await beautifyActive()
    // No engine for svg documents yet: the text is replaced in the tab.
    await tabs.openByPath('/d/p.svg', 'edit')
    await beautifyActive()
    expect(tabs.activeTab!.content).toBe('<svg>\n  <g/>\n</svg>\n')
    await tabs.openByPath('/d/x.py', 'edit')
    await beautifyActive()
    expect(shown.mock.calls.map(([text, kind]) => [kind, text])).toEqual([
      ['error', '没有打开的文档'],
      ['success', 'Markdown 已美化'],
      ['info', '文档已是规范格式'],
      ['success', '源码已格式化'],
      ['info', '当前文件不支持 Markdown 美化'],
    ])
  })
})

describe('per-tab scroll memory', () => {
  it('keeps the offset of the tab left behind and gives it back on return', () => {
    const memory = createScrollMemory()
    let offset = 480
    const restored: number[] = []
    const engine = fakeEngine({ captureScroll: () => offset, restoreScroll: (px) => void restored.push(px) })
    memory.switchTab('a', engine, 'b', engine, ['a', 'b'])
    expect(restored).toEqual([])
    offset = 0
    memory.switchTab('b', engine, 'a', engine, ['a', 'b'])
    expect(restored).toEqual([480])
    expect(memory.offsetOf('b')).toBeUndefined()
    // A tab at the top forgets its entry; closed tabs are dropped.
    memory.switchTab('a', engine, 'b', engine, ['a', 'b'])
    expect(memory.offsetOf('a')).toBeUndefined()
    offset = 90
    memory.switchTab('b', engine, 'a', engine, ['a'])
    expect(memory.offsetOf('b')).toBeUndefined()
  })
})
