import { beforeEach, describe, expect, it } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { useEditorStore } from './editor'

beforeEach(() => setActivePinia(createPinia()))

describe('editor store', () => {
  it('counts and outlines Markdown source, skipping fenced code and indented headings', () => {
    const editor = useEditorStore()
    editor.syncFromContent('# Title ##  \n```\n# not a heading\n```\n  ## indented\n###### Six\n####### seven\n#no space\n## 中文')
    expect(editor.outline).toEqual([
      { index: 0, text: 'Title', level: 1, line: 1 },
      { index: 1, text: 'Six', level: 6, line: 6 },
      { index: 2, text: '中文', level: 2, line: 9 },
    ])
    expect([editor.lineCount, editor.activeHeading]).toEqual([9, -1])
    // Every UTF-16 unit counts, line ends included.
    editor.syncFromContent('a😀\nb')
    expect([editor.wordCount, editor.lineCount]).toEqual([5, 2])
  })

  it('counts HTML characters without tags, entities and white space; outlines its headings', () => {
    const editor = useEditorStore()
    editor.syncFromHtml('<h1> A b </h1><p>x&nbsp;y &amp; z</p><style>.c{}</style><h2> </h2><h3>C</h3>')
    expect(editor.outline).toEqual([
      { index: 0, text: 'A b', level: 1, line: 1 },
      { index: 1, text: 'C', level: 3, line: 2 },
    ])
    expect(editor.wordCount).toBe('AbxyZ.c{}C'.length)
    expect(editor.lineCount).toBe(1)
  })
})
