import { describe, expect, it } from 'vitest'
import { panelWidthOnDrag, panelWidthOnRelease } from './outlineSizing'

describe('outline panel widths', () => {
  it.each([
    [220, 500, 450, 270],
    [220, 500, 900, 0],
    [220, 500, 0, 460],
    [220, 500, 499.4, 221],
  ])('from %i px dragged from x=%i to x=%i is %i px', (start, from, to, width) => {
    expect(panelWidthOnDrag(start, from, to)).toBe(width)
  })

  it.each([
    [99, 0],
    [100, 160],
    [300, 300],
    [470, 460],
  ])('released at %i px it becomes %i px', (width, result) => {
    expect(panelWidthOnRelease(width)).toBe(result)
  })
})
