// Where the view-mode segment of the title bar goes: centred in the bar when asked for and when it
// keeps its distance from the controls before it (and does not run into the group after it), else
// inline after the Save As button.

export const MODE_BAR_MIN_GAP = 12
// A divider is drawn between a centred segment and the next group only for gaps in [12, 26).
export const MODE_BAR_DIVIDER_MAX_GAP = 26

export interface ModeBarMeasure {
  position: string // the setting `modeBarPosition`: "center" or "left"
  barLeft: number // title bar's left edge
  barWidth: number
  leftEnd: number // right edge of the last control before the segment
  segmentWidth: number
  rightStart: number // left edge of the first control after the segment; Infinity when none
  narrow: boolean // the title bar is at most 720 px wide
}

export interface ModeBarPlacement {
  centred: boolean
  // Offset from the bar's left edge of the divider after a centred segment, else null.
  dividerX: number | null
}

export function placeModeBar(m: ModeBarMeasure): ModeBarPlacement {
  if (m.position !== 'center' || m.narrow) return { centred: false, dividerX: null }
  const left = m.barLeft + (m.barWidth - m.segmentWidth) / 2
  if (left - m.leftEnd < MODE_BAR_MIN_GAP) return { centred: false, dividerX: null }
  const right = left + m.segmentWidth
  const gap = m.rightStart - right
  if (gap < MODE_BAR_MIN_GAP) return { centred: false, dividerX: null }
  const dividerX = gap >= MODE_BAR_MIN_GAP && gap < MODE_BAR_DIVIDER_MAX_GAP ? right + gap / 2 - m.barLeft : null
  return { centred: true, dividerX }
}
