import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { registerEngine } from '@/engineApi/activeEngine'
import { toLf } from '@/lib/lineEnding'
import { useEditorStore } from '@/stores/editor'
import { useSearchStore } from '@/stores/search'
import { useTabsStore, type ViewMode } from '@/stores/tabs'
import { useToastsStore } from '@/stores/toasts'
import { fakeEngine } from '@/testing/fakeEngine'
import { installFakeHost } from '@/testing/fakeHost'
import {
  canReplaceActive,
  closeSearchPanel,
  gotoSearchLine,
  replaceInActive,
} from './searchPanel'

// An engine over LF text that refuses edits whose expected text it no longer holds and hands
// its edits to `edited`, as the editing engines do; it records the other calls.
function textEngine(text: string, edited: (text: string) => void) {
  const calls: unknown[][] = []
  const fake = fakeEngine({
    replace: {
      replaceRange(from, to, insert, expected) {
        calls.push(['replaceRange', from, to, insert, expected])
        if (engine.text.slice(from, to) !== expected) return false
        engine.text = engine.text.slice(0, from) + insert + engine.text.slice(to)
        edited(engine.text)
        return true
      },
      replaceDocText(next, expected) {
        calls.push(['replaceDocText', expected])
        if (engine.text !== expected) return false
        engine.text = next
        edited(next)
        return true
      },
    },
    scrollToLine: (...a) => void calls.push(['scrollToLine', ...a]),
    richText: { scrollToMatch: (...a) => void calls.push(['scrollToMatch', ...a]) },
    highlight: (...a) => void calls.push(['highlight', ...a]),
    clearHighlight: () => void calls.push(['clearHighlight']),
  })
  const engine = Object.assign(fake, { text })
  return { engine, calls }
}

const toasts = () => useToastsStore().items.map((i) => [i.kind, i.text])

function openTab(content: string, kind: 'md' | 'qd' | 'code' = 'md', mode: ViewMode = 'edit') {
  const tab = useTabsStore().newUntitled(content, mode, kind, content)
  useEditorStore().setMode(mode)
  const fake = textEngine(kind === 'qd' ? content : toLf(content), (text) => useTabsStore().markDirty(tab.id, text))
  registerEngine(kind, fake.engine)
  return { tab, ...fake }
}

const replace = (mode: 'one' | 'all', keyword: string, replacement: string, index = 0, caseSensitive = false) =>
  replaceInActive({ mode, keyword, replacement, caseSensitive, index })

beforeEach(() => {
  setActivePinia(createPinia())
  installFakeHost()
})
afterEach(() => {
  for (const kind of ['md', 'qd', 'code'] as const) registerEngine(kind, null)
})

describe('replace', () => {
  it('replaces all in one step and reports the count', () => {
    const { engine, calls } = openTab('Foo and foo\nfoo')
    replace('all', 'foo', 'bar')
    expect(engine.text).toBe('bar and bar\nbar')
    expect(calls).toEqual([['replaceDocText', 'Foo and foo\nfoo']])
    expect(toasts()).toEqual([['success', '已替换 3 处']])
  })

  it('replaces the match of the given index with the text it expects there', () => {
    const { engine, calls } = openTab('foo x FOO\nfoo')
    replace('one', 'foo', 'Z', 1)
    expect(calls).toEqual([['replaceRange', 6, 9, 'Z', 'FOO']])
    expect(engine.text).toBe('foo x Z\nfoo')
    expect(toasts()).toEqual([])
  })

  // The engine shows LF text: offsets counted on the CRLF content would hit the wrong characters.
  it('counts offsets on the text the engine shows for a CRLF document', () => {
    const { engine } = openTab('a\r\nfoo bar\r\nfoo end\r\n')
    replace('one', 'foo', 'X', 1)
    expect(engine.text).toBe('a\nfoo bar\nX end\n')
    replace('all', 'foo', 'Y')
    expect(engine.text).toBe('a\nY bar\nX end\n')
    expect(toasts()).toEqual([['success', '已替换 1 处']])
  })

  // `held`: the text the engine holds instead of the tab's, as after an edit not yet passed on.
  it.each([
    ['all', 'no match', 'abc', null, 'zzz', ['info', '没有可替换的命中']],
    ['one', 'no match', 'abc', null, 'zzz', ['info', '没有可替换的命中']],
    ['all', 'the engine holds other text', 'foo', 'foo!', 'foo', ['info', '文档已变化，请重新查找后再替换']],
    ['one', 'the engine holds other text', 'foo', 'xfoo', 'foo', ['info', '文档已变化，请重新查找后再替换']],
  ] as const)('replace %s refuses when %s and changes nothing', (mode, _why, content, held, keyword, toast) => {
    const { engine } = openTab(content)
    if (held !== null) engine.text = held
    const before = engine.text
    replace(mode, keyword, 'Q')
    expect(engine.text).toBe(before)
    expect(toasts()).toEqual([toast])
  })

  it('offers replace only for editable text documents outside the reading view', () => {
    const editor = useEditorStore()
    expect(canReplaceActive()).toBe(false)
    openTab('x', 'md', 'split')
    expect(canReplaceActive()).toBe(true)
    editor.setMode('read')
    expect(canReplaceActive()).toBe(false)
    const qd = openTab('<p>x</p>', 'qd', 'edit')
    expect(canReplaceActive()).toBe(false)
    replace('all', 'x', 'y')
    expect(qd.calls).toEqual([])
    useTabsStore().openPreviewByPath('/d/a.pdf', 'pdf')
    editor.setMode('edit')
    expect(canReplaceActive()).toBe(false)
  })
})

describe('opening, closing and jumps', () => {
  it('opens for find only with a document, and global always', () => {
    const search = useSearchStore()
    search.openFind()
    expect(search.visible).toBe(false)
    expect(toasts()).toEqual([['info', '请先打开文档，再按 Ctrl+F 查找']])
    search.openGlobal()
    expect([search.visible, search.mode]).toEqual([true, 'global'])
    openTab('x')
    search.openFind()
    expect([search.visible, search.mode]).toEqual([true, 'file'])
  })

  it('clears the marks of the active engine on close', () => {
    const { calls } = openTab('x')
    useSearchStore().open()
    closeSearchPanel()
    expect(useSearchStore().visible).toBe(false)
    expect(calls).toEqual([['clearHighlight']])
  })

  it.each([
    ['a keyword marks it at the index', 'md', ['foo', true, 2], [['scrollToLine', 4], ['highlight', 'foo', true, 2]]],
    ['an empty keyword clears the marks', 'md', ['', false, 0], [['scrollToLine', 4], ['clearHighlight']]],
    ['no keyword leaves the marks', 'md', [], [['scrollToLine', 4]]],
    ['rich text also scrolls to the match', 'qd', ['foo', false, 1], [['scrollToLine', 4], ['highlight', 'foo', false, 1], ['scrollToMatch', 1]]],
  ] as const)('goto: %s', (_name, kind, args, expected) => {
    const { calls } = openTab('x', kind)
    gotoSearchLine(4, ...(args as unknown as [string?, boolean?, number?]))
    expect(calls).toEqual(expected)
    expect(useEditorStore().cursorLine).toBe(4)
  })
})
