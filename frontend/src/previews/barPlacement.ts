// Where the floating zoom bar sits inside its pane: its centre as a fraction of the pane's width
// and its bottom in pixels, both kept 4 px inside the pane.
export const BAR_EDGE = 4

export interface BarPlace {
  x: number
  bottom: number
}

export function placeBar(
  pane: { width: number; height: number },
  bar: { width: number; height: number },
  wanted: BarPlace,
): BarPlace {
  const minCentre = bar.width / 2 + BAR_EDGE
  const maxCentre = pane.width - bar.width / 2 - BAR_EDGE
  const x =
    pane.width > 0 && minCentre <= maxCentre
      ? Math.min(maxCentre, Math.max(minCentre, wanted.x * pane.width)) / pane.width
      : 0.5
  const bottom = Math.min(Math.max(BAR_EDGE, pane.height - bar.height - BAR_EDGE), Math.max(BAR_EDGE, wanted.bottom))
  return { x, bottom }
}
