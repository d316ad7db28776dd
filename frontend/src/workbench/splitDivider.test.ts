import { describe, expect, it } from 'vitest'
import { clampSplit, splitBounds } from './splitDivider'

describe('split divider', () => {
  it.each([
    [1000, 15, 66],
    [2000, 15, 83],
    [300, 15, 15],
    [0, 15, 85],
  ])('a text area of %s px allows %s..%s %%', (width, min, max) => {
    const b = splitBounds(width)
    expect([b.min, Math.floor(b.max)]).toEqual([min, max])
  })
  it('clamps a share into the bounds', () => {
    expect([clampSplit(90, 1000), clampSplit(5, 1000), clampSplit(50, 1000)]).toEqual([66, 15, 50])
  })
})
