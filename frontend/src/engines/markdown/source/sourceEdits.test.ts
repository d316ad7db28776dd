import { describe, expect, it } from 'vitest'
import { blockFormatEdit, insertTableEdit, wrapEdit, type SourceEdit } from './sourceEdits'

function apply(text: string, edit: SourceEdit): string {
  let out = text
  for (const c of [...edit.changes].sort((a, b) => b.from - a.from)) out = out.slice(0, c.from) + c.insert + out.slice(c.to)
  return out
}

// `«` and `»` mark the selection in the fixtures.
function run(fixture: string, f: (text: string, from: number, to: number) => SourceEdit) {
  const from = fixture.indexOf('«')
  const to = fixture.indexOf('»') - 1
  const text = fixture.replace('«', '').replace('»', '')
  const edit = f(text, from, to)
  const out = apply(text, edit)
  const sel = edit.selection ? out.slice(edit.selection.anchor, edit.selection.head) : null
  return { out, sel, edit }
}

describe('block formats over the selected lines', () => {
  it.each([
    ['ul over three lines', '«a\n* b\n1. c»', 'ul', '- a\n- b\n- c'],
    ['ol numbers by position and replaces old marks', '«- a\n> b\n- [x] c»', 'ol', '1. a\n2. b\n3. c'],
    ['task keeps the check character', '«- [x] done\ntodo»', 'task', '- [x] done\n- [ ] todo'],
    ['quote keeps the indent', '«  a\n\tb»', 'quote', '  > a\n\t> b'],
    ['plain strips nested marks', '«> - ## a»', 'plain', 'a'],
    ['a selection ending at a line start leaves that line', '«a\n»b', 'quote', '> a\nb'],
    ['blank lines inside a selection stay', '«a\n\nb»', 'ul', '- a\n\n- b'],
    ['unchanged lines give no change', '«- a»', 'ul', '- a'],
  ])('%s', (_name, fixture, kind, expected) => {
    const { out } = run(fixture, (t, f, to) => blockFormatEdit(t, f, to, kind))
    expect(out).toBe(expected)
  })

  it('headings replace old heading marks and clamp the level', () => {
    expect(run('«### a\nb»', (t, f, to) => blockFormatEdit(t, f, to, 'heading', 2)).out).toBe('## a\n## b')
    expect(run('«a»', (t, f, to) => blockFormatEdit(t, f, to, 'heading', 9)).out).toBe('###### a')
  })

  it('a lone blank line takes the example text, selected', () => {
    const { out, sel } = run('x\n  «»\ny', (t, f, to) => blockFormatEdit(t, f, to, 'heading', 3, '标题文字'))
    expect(out).toBe('x\n### 标题文字\ny')
    expect(sel).toBe('标题文字')
    expect(run('«»', (t, f, to) => blockFormatEdit(t, f, to, 'plain')).edit.changes).toEqual([])
  })
})

describe('wrapping', () => {
  it.each([
    ['a selection', 'x «word» y', '**', '**', 'x **word** y', 'word'],
    ['a caret on a line takes the line', 'one\nt«»wo\nthree', '*', '*', 'one\n*two*\nthree', 'two'],
    ['a caret on a blank line takes the placeholder', 'a\n«»\nb', '[', '](https://)', 'a\n[链接文本](https://)\nb', '链接文本'],
  ])('%s', (_name, fixture, prefix, suffix, expected, selected) => {
    const { out, sel } = run(fixture, (t, f, to) => wrapEdit(t, f, to, prefix, suffix, '链接文本'))
    expect(out).toBe(expected)
    expect(sel).toBe(selected)
  })
})

describe('insertTableEdit', () => {
  const table = '| 列1 |\n| --- |\n|  |'
  it('inserts after an empty line below a non-blank caret line, caret in the first header cell', () => {
    const edit = insertTableEdit('intro\nnext', 2, table)
    const out = apply('intro\nnext', edit)
    expect(out).toBe('intro\n\n| 列1 |\n| --- |\n|  |\n\nnext')
    expect(out.slice(edit.selection!.anchor)).toMatch(/^列1/)
  })
  it('inserts directly on a blank caret line', () => {
    const edit = insertTableEdit('a\n\nb', 2, table)
    expect(apply('a\n\nb', edit)).toBe('a\n| 列1 |\n| --- |\n|  |\n\nb')
  })
})
