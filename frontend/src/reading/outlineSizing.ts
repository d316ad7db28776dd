// Widths of the docked outline while it is dragged and when it is let go.

export const PANEL_MIN = 160
export const PANEL_MAX = 460
export const PANEL_COLLAPSE_BELOW = 100
export const PANEL_EDGE_PULL = 60

// Dragging to the left widens the panel; kept within 0 to the maximum.
export function panelWidthOnDrag(startWidth: number, startX: number, x: number): number {
  return Math.min(PANEL_MAX, Math.max(0, Math.round(startWidth + (startX - x))))
}

// Released below the collapse width it collapses (0); otherwise it is clamped to its range.
export function panelWidthOnRelease(width: number): number {
  if (width < PANEL_COLLAPSE_BELOW) return 0
  return Math.min(PANEL_MAX, Math.max(PANEL_MIN, width))
}
