// Which items of a long column are near the visible area, so that a pane draws only those.

// Items of one fixed height: [first, end) of those within `margin` px of the view.
export function fixedWindow(scrollTop: number, viewHeight: number, itemPx: number, count: number, margin: number) {
  const first = Math.max(0, Math.floor((scrollTop - margin) / itemPx))
  const end = Math.min(count, Math.ceil((scrollTop + viewHeight + margin) / itemPx))
  return { first: Math.min(first, end), end }
}

// Items whose tops are `tops` (ascending) and heights `heights`: [first, end) of those that reach
// into [top, bottom].
export function spanWindow(tops: Float64Array, heights: Float64Array, top: number, bottom: number) {
  let lo = 0
  let hi = tops.length
  while (lo < hi) {
    const mid = (lo + hi) >> 1
    if (tops[mid] + heights[mid] < top) lo = mid + 1
    else hi = mid
  }
  let end = lo
  while (end < tops.length && tops[end] <= bottom) end++
  return { first: lo, end }
}
