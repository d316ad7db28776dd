import { describe, expect, it } from 'vitest'
import { dropTargetAt, overflowPick, revealDelta, visibleFractions } from './stripGeometry'

// Five tabs of 100 px side by side from x = 0, 26 px high.
const boxes = ['a', 'b', 'c', 'd', 'e'].map((id, i) => ({ id, left: i * 100, right: i * 100 + 100, top: 0, bottom: 26 }))

describe('dropTargetAt', () => {
  it.each([
    [120, 10, 'a', { id: 'b', place: 'before' }],
    [151, 10, 'a', { id: 'b', place: 'after' }],
    [499, 25, 'a', { id: 'e', place: 'after' }],
    [50, 10, 'a', null], // over the dragged tab itself
    [520, 10, 'a', null], // past the last tab
    [120, 30, 'a', null], // below the strip
  ])('at (%i, %i) dragging %s', (x, y, dragged, want) => {
    expect(dropTargetAt(boxes, x, y, dragged)).toEqual(want)
  })
})

describe('overflowPick', () => {
  // The strip shows 50 to 330: a is half hidden, d is 30 % visible, e is out of view.
  const fractions = visibleFractions(boxes, { left: 50, right: 330 })

  it('measures the visible share of each tab', () => {
    expect(fractions.map((f) => Math.round(f * 100))).toEqual([50, 100, 100, 30, 0])
  })

  it.each([
    ['the last visible tab offers the tabs to its right', 3, { side: 'right', indices: [4] }],
    ['the one before a mostly hidden last tab offers it too', 2, { side: 'right', indices: [3, 4] }],
    ['the first visible tab offers nothing to its left', 0, null],
    ['the one after a mostly hidden first tab offers it', 1, { side: 'left', indices: [0] }],
  ])('%s', (_name, hovered, want) => {
    expect(overflowPick(hovered, fractions)).toEqual(want)
  })

  it('a tab in the middle or a strip with everything in view offers nothing', () => {
    expect(overflowPick(2, visibleFractions(boxes, { left: 0, right: 1000 }))).toBeNull()
    expect(overflowPick(4, visibleFractions(boxes, { left: 0, right: 1000 }))).toBeNull()
    // 61 % visible is not mostly hidden.
    expect(overflowPick(2, [0, 1, 1, 0.61, 0])).toBeNull()
  })
})

describe('revealDelta', () => {
  it.each([
    [{ left: 20, right: 120 }, 0],
    [{ left: -30, right: 70 }, -38],
    [{ left: 250, right: 350 }, 58],
  ])('tab %o in a strip 0..300', (tab, want) => {
    expect(revealDelta(tab, { left: 0, right: 300 }, 8)).toBe(want)
  })
})
