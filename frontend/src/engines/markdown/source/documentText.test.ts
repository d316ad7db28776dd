// @vitest-environment jsdom
import { EditorState, Text } from '@codemirror/state'
import { describe, expect, it, vi } from 'vitest'
import { joinDocumentsOnce } from './documentText'

describe('joining the source document', () => {
  it('joins each document state once and answers every state its own text', () => {
    joinDocumentsOnce()
    const lines = Array.from({ length: 500 }, (_, i) => `line ${i}`)
    const state = EditorState.create({ doc: lines.join('\n') })
    const proto = Object.getPrototypeOf(state.doc) as Text
    const slice = vi.spyOn(proto, 'sliceString')
    try {
      expect(state.doc.toString()).toBe(lines.join('\n'))
      expect(state.doc.toString()).toBe(lines.join('\n'))
      expect(slice).toHaveBeenCalledTimes(1)
      const next = state.update({ changes: { from: 0, insert: 'k' } }).state
      expect(next.doc.toString()).toBe('k' + lines.join('\n'))
      expect(String(state.doc)).toBe(lines.join('\n'))
      expect(Text.of(['a', 'b']).toString()).toBe('a\nb')
    } finally {
      slice.mockRestore()
    }
  })
})
