import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { nextTick } from 'vue'
import { registerEngine } from '@/engineApi/activeEngine'
import { setLanguage } from '@/i18n'
import type { SearchHit } from '@/native'
import { useSearchStore } from '@/stores/search'
import { useTabsStore } from '@/stores/tabs'
import { useToastsStore } from '@/stores/toasts'
import { useWorkspaceStore } from '@/stores/workspace'
import { fakeEngine } from '@/testing/fakeEngine'
import { installFakeHost, type FakeHost } from '@/testing/fakeHost'
import { vTip } from '@/ui/tip'
import SearchHub from './SearchHub.vue'
import { clampPanel, panelSize } from './panelPlacement'

let host: FakeHost
let wrapper: VueWrapper

const hit = (relPath: string, line: number, lineText: string, matchStart: number, matchEnd: number): SearchHit => ({
  path: `/ws/${relPath}`,
  relPath,
  line,
  column: matchStart + 1,
  lineText,
  matchStart,
  matchEnd,
})

beforeEach(() => {
  setActivePinia(createPinia())
  host = installFakeHost({
    '/ws/notes/a.md': { content: 'x\nneedle here\n' },
    '/ws/docs/r.docx': { binary: true },
  })
  useWorkspaceStore().root = '/ws'
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'requestAnimationFrame', 'cancelAnimationFrame'] })
})
afterEach(() => {
  wrapper?.unmount()
  vi.useRealTimers()
  registerEngine('md', null)
  setLanguage('zh-CN')
  document.body.innerHTML = ''
})

function mountHub(mode: 'file' | 'global', canReplace = true) {
  wrapper = mount(SearchHub, { props: { mode, canReplace }, attachTo: document.body, global: { directives: { tip: vTip } } })
  return wrapper
}

const q = (name: string) => wrapper.find(`[data-tv-search="${name}"]`)
const bodyText = () => q('body').text()
const searchCalls = () => host.calls('search_in_files').map((a) => a.query as Record<string, unknown>)

async function type(text: string) {
  await q('input').setValue(text)
}
async function key(name: string, shiftKey = false) {
  await q('input').trigger('keydown', { key: name, shiftKey })
}
async function wait(ms: number) {
  vi.advanceTimersByTime(ms)
  await flushPromises()
}

describe('global mode', () => {
  it('waits 400 ms after the last key, and clearing the input in time runs nothing and clears the results', async () => {
    const search = useSearchStore()
    search.hits = [hit('old.md', 1, 'old', 0, 3)]
    search.total = 1
    mountHub('global')
    await type('ne')
    await wait(300)
    await type('')
    await wait(400)
    expect(searchCalls()).toEqual([])
    expect([search.hits, search.total]).toEqual([[], 0])

    await type('needle')
    await wait(399)
    expect(searchCalls()).toEqual([])
    await wait(1)
    expect(searchCalls().map((c) => c.query)).toEqual(['needle'])
  })

  it('shows "搜索中…" and the previous count while running, then the hits grouped by file with the match marked', async () => {
    useSearchStore().total = 7
    mountHub('global')
    await type('foo')
    await wait(400)
    expect(bodyText()).toBe('搜索中…')
    expect(q('count').text()).toBe('7 个结果')
    const run = host.searches[0]
    run.send(hit('b.md', 3, 'a foo b', 2, 5))
    run.send(hit('c.txt', 1, '😀 foo', 2, 5))
    run.send(hit('b.md', 9, 'foo', 0, 3))
    await wait(16)
    expect(bodyText()).toBe('搜索中…')
    run.answer(3)
    await flushPromises()
    const groups = wrapper.findAll('.tv-sh-group')
    expect(groups.map((g) => g.find('.tv-sh-file').text())).toEqual(['b.md', 'c.txt'])
    expect(groups[0].findAll('.tv-sh-row').map((r) => r.text())).toEqual(['L3a foo b', 'L9foo'])
    expect(wrapper.findAll('mark').map((m) => m.text())).toEqual(['foo', 'foo', 'foo'])
    expect([groups[1].find('.tv-sh-text').text(), groups[1].find('mark').text()]).toEqual(['😀 foo', 'foo'])
    expect(groups[0].find('.tv-sh-file').attributes('data-tip')).toBe('/ws/b.md')
    expect(groups[0].find('.tv-sh-row').attributes('data-tip')).toBe('第 3 行，点击打开')
    expect(q('count').text()).toBe('3 个结果')
  })

  it("shows a hit inside a rich-text document as the document's text, not its HTML", async () => {
    mountHub('global')
    await type('foo')
    await wait(400)
    host.searches[0].send(hit('notes/r.qd', 2, '<p>see <strong>foo</strong> &amp; more</p>', 15, 18))
    host.searches[0].answer(1)
    await flushPromises()
    const row = wrapper.get('.tv-sh-row')
    expect([row.get('.tv-sh-text').text(), row.get('mark').text()]).toEqual(['see foo & more', 'foo'])
  })

  it('puts 500 hits on screen a few dozen rows per frame, all of them within a few frames', async () => {
    mountHub('global')
    await type('line')
    await wait(400)
    for (let i = 1; i <= 500; i++) host.searches[0].send(hit(`f${i % 7}.md`, i, `line ${i}`, 0, 4))
    await wait(16)
    const rows = () => wrapper.findAll('.tv-sh-row').length
    expect(rows()).toBeGreaterThan(0)
    expect(rows()).toBeLessThan(100)
    for (let f = 0; f < 5; f++) await wait(16)
    expect(rows()).toBe(500)
    // Grouped by file in path order, each file's hits by line: f6.md (hits 6, 13, …, 496) last.
    expect(wrapper.findAll('.tv-sh-file').map((f) => f.text())).toEqual(['f0.md', 'f1.md', 'f2.md', 'f3.md', 'f4.md', 'f5.md', 'f6.md'])
    expect(wrapper.findAll('.tv-sh-row').at(-1)!.text()).toBe('L496line 496')
  })

  it('shows the same list whatever order the parallel search sends the hits in', async () => {
    const hits = [hit('b/x.md', 9, 'nine foo', 5, 8), hit('a.md', 2, 'two foo', 4, 7), hit('b/x.md', 1, 'one foo', 4, 7), hit('a.md', 1, 'first foo', 6, 9)]
    const listed: string[][] = []
    for (const order of [hits, [...hits].reverse()]) {
      mountHub('global')
      await type('foo')
      await wait(400)
      const run = host.searches.at(-1)!
      for (const h of order) run.send(h)
      run.answer(order.length)
      await flushPromises()
      await wait(16)
      listed.push(wrapper.findAll('.tv-sh-file, .tv-sh-row').map((e) => e.text()))
      wrapper.unmount()
    }
    expect(listed[0]).toEqual(['a.md', 'L1first foo', 'L2two foo', 'b/x.md', 'L1one foo', 'L9nine foo'])
    expect(listed[1]).toEqual(listed[0])
  })

  it.each([
    ['regex', { isRegex: true }],
    ['case', { caseSensitive: true }],
    ['markdown', { includeGlob: '*.md' }],
  ])('toggling %s with a query searches again at once', async (button, change) => {
    mountHub('global')
    await type('foo')
    await wait(400)
    host.searches[0].answer(0)
    await q(button).trigger('click')
    expect(q(button).classes()).toContain('on')
    await wait(0)
    expect(searchCalls()).toHaveLength(2)
    expect(searchCalls()[1]).toMatchObject({ query: 'foo', ...change })
  })

  it('shows the catalogue text of an invalid pattern in the body', async () => {
    mountHub('global')
    await type('(')
    await wait(400)
    host.searches[0].fail('INVALID_ARG', '正则无效: missing )')
    await flushPromises()
    expect(wrapper.find('.tv-sh-empty.err').text()).toBe('参数无效')
  })

  it('asks for a workspace first and tells how to start', async () => {
    mountHub('global')
    expect(bodyText()).toBe('开始输入进行搜索')
    useWorkspaceStore().root = null
    await nextTick()
    expect(bodyText()).toBe('请先打开工作区')
  })

  async function withHits(hits: SearchHit[], query = 'needle') {
    mountHub('global')
    await type(query)
    await wait(400)
    for (const h of hits) host.searches[0].send(h)
    host.searches[0].answer(hits.length)
    await flushPromises()
  }
  const selectedRow = () => wrapper.find('.tv-sh-row.sel').text()

  it('moves the selection with Down and Up without wrapping, and Enter opens it at its line', async () => {
    const calls: unknown[][] = []
    const engine = fakeEngine({
      scrollToLine: (...a) => void calls.push(['scrollToLine', ...a]),
      highlight: (...a) => void calls.push(['highlight', ...a]),
      clearHighlight: () => void calls.push(['clearHighlight']),
    })
    registerEngine('md', engine)
    await withHits([hit('docs/r.docx', 1, 'needle in word', 0, 6), hit('notes/a.md', 2, 'needle here', 0, 6)], '  needle ')
    expect(selectedRow()).toBe('L1needle in word')
    await key('ArrowUp')
    expect(selectedRow()).toBe('L1needle in word')
    await key('ArrowDown')
    await key('ArrowDown')
    expect(selectedRow()).toBe('L2needle here')
    await key('Enter')
    await wait(50)
    const tab = useTabsStore().activeTab!
    expect([tab.path, tab.cursorLine]).toEqual(['/ws/notes/a.md', 2])
    expect(useWorkspaceStore().selectedPath).toBe('/ws/notes/a.md')
    // The trimmed query is marked.
    expect(calls).toEqual([['scrollToLine', 2], ['highlight', 'needle', false, undefined]])
  })

  it('marks nothing in the opened document for a pattern search', async () => {
    const calls: unknown[][] = []
    registerEngine('md', fakeEngine({ highlight: () => void calls.push(['highlight']), clearHighlight: () => void calls.push(['clear']) }))
    useSearchStore().isRegex = true
    await withHits([hit('notes/a.md', 2, 'needle here', 0, 6)], 'need.e')
    await wrapper.find('.tv-sh-row').trigger('click')
    await wait(50)
    expect(calls).toEqual([['clear']])
  })

  it('hands a Word hit to the default program with a toast naming its relative path', async () => {
    await withHits([hit('docs/r.docx', 1, 'needle in word', 0, 6)])
    expect(wrapper.find('.tv-sh-row').attributes('data-tip')).toBe('第 1 段，点击用系统程序打开')
    await key('Enter')
    await flushPromises()
    expect(host.calls('open_in_system')).toEqual([{ path: '/ws/docs/r.docx' }])
    expect(useTabsStore().tabs).toEqual([])
    expect(useToastsStore().items.map((i) => [i.kind, i.text])).toEqual([['success', '已用系统默认程序打开：docs/r.docx']])
  })

  it('runs at once on Enter without hits', async () => {
    mountHub('global')
    await type('zzz')
    await key('Enter')
    await flushPromises()
    expect(searchCalls()).toHaveLength(1)
    await wait(400)
    expect(searchCalls()).toHaveLength(1)
  })
})

describe('file mode', () => {
  const DOC = 'foo one\nbar FOO foo\nfoo'
  const gotos = () => (wrapper.emitted('goto') ?? []).map((e) => e.slice(0, 4))

  beforeEach(() => {
    useTabsStore().newUntitled(DOC, 'edit')
  })

  it('highlights at every key and lists the matches 150 ms later, selecting the first', async () => {
    mountHub('file')
    await type('fo')
    await type('foo')
    expect(wrapper.emitted('find')).toEqual([['fo', false], ['foo', false]])
    expect(wrapper.findAll('.tv-sh-row')).toHaveLength(0)
    await wait(150)
    await nextTick()
    expect(wrapper.findAll('.tv-sh-row').map((r) => r.text())).toEqual(['L1foo one', 'L2bar FOO foo', 'L2bar FOO foo', 'L3foo'])
    expect(wrapper.findAll('.tv-sh-row')[1].findAll('mark').map((m) => m.text())).toEqual(['FOO', 'foo'])
    expect(gotos()).toEqual([[1, 'foo', false, 0]])
    expect(q('count').text()).toBe('第 1 / 4 处')
    expect(useTabsStore().activeTab!.cursorLine).toBe(1)
  })

  it('Enter within 150 ms selects the first match, then steps and wraps both ways', async () => {
    mountHub('file')
    await type('foo')
    await key('Enter')
    expect(gotos()).toEqual([[1, 'foo', false, 0]])
    await key('Enter')
    await key('ArrowDown')
    await key('ArrowDown')
    await key('Enter')
    await key('Enter', true)
    await key('ArrowUp')
    expect(gotos().map((g) => g[3])).toEqual([0, 1, 2, 3, 0, 3, 2])
    // The timer was cancelled by the key: no second jump to the first match.
    await wait(150)
    expect(gotos()).toHaveLength(7)
  })

  it('draws only the rows in view of a line with thousands of matches, and the selected one when it moves', async () => {
    useTabsStore().newUntitled('ab '.repeat(3000), 'edit')
    mountHub('file')
    await type('ab')
    await wait(150)
    await nextTick()
    expect(q('count').text()).toBe('第 1 / 3000 处')
    const rows = () => wrapper.findAll('.tv-sh-row')
    expect(rows().length).toBeGreaterThan(10)
    expect(rows().length).toBeLessThan(60)
    // The spacers keep the height of the whole list.
    const spacers = q('matches').findAll('[aria-hidden="true"]').map((e) => parseFloat(e.attributes('style')!.replace(/[^\d.]/g, '')))
    expect(spacers[0] + spacers[1] + rows().length * 24).toBe(3000 * 24)
    // Up from the first wraps to the last match, whose row is then drawn and selected.
    await key('ArrowUp')
    await nextTick()
    expect(wrapper.find('.tv-sh-row.sel').exists()).toBe(true)
    expect(gotos().at(-1)?.[3]).toBe(2999)
    expect(rows().length).toBeLessThan(60)
  })

  it('follows the case flag', async () => {
    mountHub('file')
    await type('FOO')
    await q('case').trigger('click')
    expect(wrapper.emitted('find')!.at(-1)).toEqual(['FOO', true])
    await wait(150)
    expect(wrapper.findAll('.tv-sh-row').map((r) => r.text())).toEqual(['L2bar FOO foo'])
  })

  it.each([
    ['no document', () => useTabsStore().closeAll(), 'x', '请先打开文档'],
    ['no match', () => {}, 'zzz', '无匹配'],
  ])('says so for %s', async (_name, setup, text, expected) => {
    setup()
    mountHub('file')
    await type(text)
    await wait(150)
    expect(bodyText()).toBe(expected)
    expect(q('count').text()).toBe('0 个结果')
  })

  it('finds in the text of a rich-text document without its markup and scripts', async () => {
    useTabsStore().newUntitled('', 'edit', 'qd', '<p>foo <b>b</b>ar</p><p>x</p><script>foo()</script>')
    mountHub('file', false)
    await type('bar')
    await wait(150)
    expect(wrapper.findAll('.tv-sh-row').map((r) => r.text())).toEqual(['L1foo barx'])
    await type('foo')
    await wait(150)
    expect(q('count').text()).toBe('第 1 / 1 处')
  })

  it('offers replace with a non-empty input when replacing is allowed, and sends the selected match', async () => {
    mountHub('file', false)
    await type('foo')
    await wait(150)
    expect(q('replacement').exists()).toBe(false)
    await wrapper.setProps({ canReplace: true })
    await key('Enter')
    await q('replacement').setValue('X')
    await q('replacement').trigger('keydown', { key: 'Enter' })
    await q('replace-all').trigger('click')
    expect(wrapper.emitted('replace')).toEqual([
      [{ mode: 'one', keyword: 'foo', replacement: 'X', caseSensitive: false, index: 1 }],
      [{ mode: 'all', keyword: 'foo', replacement: 'X', caseSensitive: false, index: 1 }],
    ])
    await type('zzz')
    await wait(150)
    expect(q('replace-one').attributes('disabled')).toBeDefined()
    expect(q('replace-all').attributes('disabled')).toBeDefined()
  })
})

describe('panel frame', () => {
  it('closes on Escape and switches modes from the head and the foot', async () => {
    mountHub('file')
    await q('input').trigger('keydown', { key: 'Escape' })
    expect(wrapper.emitted('close')).toHaveLength(1)
    // With the focus back in the document too, unless something in front took the key.
    const escape = () => new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true })
    document.body.dispatchEvent(escape())
    expect(wrapper.emitted('close')).toHaveLength(2)
    const taken = escape()
    taken.preventDefault()
    document.body.dispatchEvent(taken)
    expect(wrapper.emitted('close')).toHaveLength(2)
    await q('scope').trigger('click')
    await q('switch').trigger('click')
    expect(wrapper.emitted('update:mode')).toEqual([['global'], ['global']])
    expect(q('switch').text()).toBe('Ctrl + P 全局文件内容搜索')
    expect(q('switch').attributes('data-tip')).toBe('按 Ctrl + P 切换到全局文件内容搜索')
  })

  it('clears the marks when leaving file mode and searches the typed text when entering global mode', async () => {
    useTabsStore().newUntitled('foo', 'edit')
    mountHub('file')
    await type(' foo ')
    await wrapper.setProps({ mode: 'global' })
    expect(wrapper.emitted('find')!.at(-1)).toEqual(['', false])
    expect(useSearchStore().query).toBe(' foo ')
    await wait(0)
    expect(searchCalls().map((c) => c.query)).toEqual([' foo '])
    expect(document.activeElement).toBe(q('input').element)
  })

  it('selects the first match at once when entering file mode with text', async () => {
    useTabsStore().newUntitled('a foo', 'edit')
    mountHub('global')
    await type('foo')
    await wrapper.setProps({ mode: 'file' })
    await nextTick()
    expect(wrapper.emitted('find')).toEqual([['foo', false]])
    expect(wrapper.emitted('goto')).toEqual([[1, 'foo', false, 0]])
  })

  it('shows the English texts', async () => {
    setLanguage('en-US')
    mountHub('file')
    expect(q('input').attributes('placeholder')).toBe('Find in current file…')
    expect(q('count').text()).toBe('0 results')
    expect(wrapper.find('.tv-sh-legend').text()).toBe('↑↓ Navigate ↵ Select ESC Close')
  })

  it.each([
    ['a large window', 1600, 1000, { width: 480, height: 360 }],
    ['a small window', 400, 400, { width: 376, height: 280 }],
  ])('has its size in %s', (_name, w, h, size) => {
    expect(panelSize(w, h)).toEqual(size)
  })

  it.each([
    ['inside', 100, 200, { left: 100, top: 200 }],
    ['past the top left', -50, -5, { left: 8, top: 8 }],
    ['past the bottom right', 1500, 990, { left: 1600 - 480 - 8, top: 1000 - 120 }],
  ])('keeps a dragged panel %s the window', (_name, left, top, expected) => {
    expect(clampPanel(left, top, 480, 1600, 1000)).toEqual(expected)
  })

  it('starts at the top right and follows a drag of its head', async () => {
    mountHub('file')
    const el = wrapper.element as HTMLElement
    expect([el.style.right, el.style.top, el.style.width]).toEqual(['28px', '64px', `${Math.min(480, window.innerWidth - 24)}px`])
    el.getBoundingClientRect = () => new DOMRect(500, 64, 480, 360)
    const head = wrapper.find('.tv-sh-head').element
    head.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true, button: 0, clientX: 600, clientY: 70, pointerId: 1 }))
    head.dispatchEvent(new PointerEvent('pointermove', { bubbles: true, clientX: 500, clientY: 170, pointerId: 1 }))
    await nextTick()
    expect([el.style.left, el.style.top, el.style.right]).toEqual(['400px', '164px', ''])
    // Not from the input.
    q('input').element.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true, button: 0, clientX: 0, clientY: 0 }))
    await nextTick()
    expect(el.style.left).toBe('400px')
  })
})

describe('what a screen reader reads', () => {
  const names = () => {
    const panel = wrapper.find('[data-tv-search-panel]')
    return {
      panel: panel.attributes('aria-label'),
      buttons: wrapper.findAll('.tv-sh-head button').map((b) => b.attributes('aria-label')),
      input: q('input').attributes('aria-label'),
    }
  }
  const options = () =>
    wrapper.findAll('[role="listbox"] [role="option"]').map((o) => [o.attributes('aria-label'), o.attributes('aria-selected')])

  it.each([
    ['zh-CN', '在工作区中搜索', ['切换查找范围（文件内 Ctrl+F / 全局 Ctrl+P）：当前全局', '区分大小写', '正则表达式', '仅 Markdown', '关闭']],
    ['en-US', 'Search the workspace', ['Switch search scope (in-file Ctrl+F / global Ctrl+P): current global', 'Match case', 'Regular expression', 'Markdown only', 'Close']],
  ])('in %s names the panel and its controls, and lists the hits by file as named options', async (language, panel, buttons) => {
    setLanguage(language)
    mountHub('global')
    expect(names()).toMatchObject({ panel, buttons })
    await type('foo')
    await wait(400)
    host.searches[0].send(hit('b.md', 3, 'a foo b', 2, 5))
    host.searches[0].send(hit('c.txt', 1, 'foo', 0, 3))
    host.searches[0].answer(2)
    await flushPromises()
    const line = (n: number, text: string) => (language === 'zh-CN' ? `第 ${n} 行：${text}` : `Line ${n}: ${text}`)
    expect(wrapper.findAll('[role="group"]').map((g) => g.attributes('aria-label'))).toEqual(['b.md', 'c.txt'])
    expect(options()).toEqual([
      [line(3, 'a foo b'), 'true'],
      [line(1, 'foo'), 'false'],
    ])
    expect(q('count').attributes('role')).toBe('status')
    await key('ArrowDown')
    const active = q('input').attributes('aria-activedescendant')
    expect(document.getElementById(active!)?.getAttribute('aria-label')).toBe(line(1, 'foo'))
    expect(q('input').attributes('aria-controls')).toBe(wrapper.find('[role="listbox"]').attributes('id'))
  })

  it('lists the file mode’s matches as options, the selected one active, with a live count', async () => {
    useTabsStore().newUntitled('foo one\nbar foo', 'edit')
    mountHub('file')
    expect(names()).toMatchObject({ panel: '在当前文件中查找', input: '在当前文件中查找…' })
    await type('foo')
    await wait(150)
    await nextTick()
    expect(options()).toEqual([
      ['第 1 行：foo one', 'true'],
      ['第 2 行：bar foo', 'false'],
    ])
    await key('Enter')
    expect(document.getElementById(q('input').attributes('aria-activedescendant')!)?.getAttribute('aria-label')).toBe('第 2 行：bar foo')
    expect(q('count').text()).toBe('第 2 / 2 处')
  })
})
