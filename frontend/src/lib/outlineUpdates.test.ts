// @vitest-environment jsdom
import { describe, expect, it } from 'vitest'
import { markdownOutline } from './outline'
import { createOutlineUpdates } from './outlineUpdates'

const lineCount = (text: string) => text.split('\n').length

// A seeded generator, so that a failing sequence of edits can be replayed.
function random(seed: number) {
  return () => {
    seed = (seed * 1103515245 + 12345) % 2147483648
    return seed / 2147483648
  }
}

const SNIPPETS = ['# ', '## Title', '\n', '\n\n', '```', '~~~', 'text', ' #', '###### six', '\n```js\n', '\n# H\n', '#', ' ', 'x']

describe('outline updates', () => {
  it('after any sequence of edits reads the text as a full scan does', () => {
    const next = random(7)
    let text = '# Top\n\nintro\n\n```\n# in code\n```\n\n## Second ##\n\n~~~\n## code\n~~~\n\ntail\n### Third'
    const updates = createOutlineUpdates()
    for (let step = 0; step < 3000; step++) {
      const at = Math.floor(next() * (text.length + 1))
      const cut = next() < 0.4 ? Math.floor(next() * 12) : 0
      const insert = next() < 0.8 ? SNIPPETS[Math.floor(next() * SNIPPETS.length)] : ''
      text = text.slice(0, at) + insert + text.slice(Math.min(text.length, at + cut))
      const got = updates.update(text)
      expect({ step, outline: got.outline, lines: got.lines }).toEqual({ step, outline: markdownOutline(text), lines: lineCount(text) })
    }
  })

  it('keeps the same outline while an edit leaves every heading where it was', () => {
    const updates = createOutlineUpdates()
    const text = Array.from({ length: 50 }, (_, i) => `## Part ${i}\n\nsome text ${i}`).join('\n\n')
    const first = updates.update(text)
    expect(first.changed).toBe(true)
    const typed = updates.update(text.replace('some text 20', 'some more text 20'))
    expect(typed.changed).toBe(false)
    expect(typed.outline).toBe(first.outline)
    // A new line moves the headings below it; a changed heading changes its item.
    const broken = updates.update(text.replace('some text 20', 'some\ntext 20'))
    expect(broken.changed).toBe(true)
    expect(broken.outline[21].line).toBe(first.outline[21].line + 1)
    const renamed = updates.update(text.replace('## Part 30', '## Part thirty'))
    expect(renamed.outline[30]).toEqual({ index: 30, text: 'Part thirty', level: 2, line: first.outline[30].line })
    // Opening a fence turns the headings after it into code.
    const fenced = updates.update(text.replace('some text 40', '```\nsome text 40'))
    expect(fenced.outline).toEqual(markdownOutline(text.replace('some text 40', '```\nsome text 40')))
    expect(fenced.outline.length).toBe(41)
  })
})
