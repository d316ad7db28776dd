// @vitest-environment jsdom
import { EditorState, Text } from '@codemirror/state'
import { describe, expect, it, vi } from 'vitest'
import { followDocumentText, joinDocumentsOnce } from './documentText'

joinDocumentsOnce()
const lines = Array.from({ length: 500 }, (_, i) => `line ${i}`)
// The package's own join, which the memo replaces.
const plainJoin = (doc: Text) => doc.sliceString(0, doc.length)

describe('joining the source document', () => {
  it('joins each document state once and answers every state its own text', () => {
    const state = EditorState.create({ doc: lines.join('\n') })
    const proto = Object.getPrototypeOf(state.doc) as Text
    const join = vi.spyOn(proto, 'toJSON')
    try {
      expect(state.doc.toString()).toBe(lines.join('\n'))
      expect(state.doc.toString()).toBe(lines.join('\n'))
      expect(join).toHaveBeenCalledTimes(1)
      const next = state.update({ changes: { from: 0, insert: 'k' } }).state
      expect(next.doc.toString()).toBe('k' + lines.join('\n'))
      expect(String(state.doc)).toBe(lines.join('\n'))
      expect(Text.of(['a', 'b']).toString()).toBe('a\nb')
      expect(Text.of(['']).toString()).toBe('')
    } finally {
      join.mockRestore()
    }
  })

  it('takes the text of an edited state from the one before it, without joining the whole document again', () => {
    let state = EditorState.create({ doc: lines.join('\n'), extensions: followDocumentText })
    state.doc.toString()
    const proto = Object.getPrototypeOf(state.doc) as Text
    const join = vi.spyOn(proto, 'toJSON')
    // Seeded edits: insertions with and without line breaks, deletions across lines, several
    // ranges in one change, and replacing everything.
    let seed = 7
    const rand = (n: number) => ((seed = (seed * 1103515245 + 12345) % 2147483648) % n)
    const inserts = ['k', '\n', 'two\nlines', '', '# heading\n\n']
    const docs = new Set<Text>()
    try {
      for (let i = 0; i < 300; i++) {
        const len = state.doc.length
        const a = rand(len + 1)
        const b = Math.min(len, a + rand(40))
        const changes =
          i % 50 === 49
            ? [{ from: 0, to: len, insert: lines.slice(0, 100 + rand(300)).join('\n') }]
            : i % 3 === 0 && b < len
              ? [{ from: a, to: b, insert: inserts[rand(inserts.length)] }, { from: len, insert: inserts[rand(inserts.length)] }]
              : [{ from: a, to: b, insert: inserts[rand(inserts.length)] }]
        state = state.update({ changes }).state
        docs.add(state.doc)
        expect(state.doc.toString()).toBe(plainJoin(state.doc))
      }
      // Only inserted texts were joined (the replacements of everything), never a document.
      expect(join.mock.contexts.filter((doc) => docs.has(doc as Text))).toEqual([])
      expect(join).toHaveBeenCalled()
    } finally {
      join.mockRestore()
    }
  })
})
