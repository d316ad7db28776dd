// Where a dragged dialog panel may go: at least 120 px of it stays inside the window
// horizontally, and its head stays reachable (top edge from 0 to 48 px above the bottom).
const KEEP_X = 120
const KEEP_Y = 48

export interface DragView {
  panelWidth: number
  viewWidth: number
  viewHeight: number
}

export function clampPanelPosition(left: number, top: number, view: DragView): { left: number; top: number } {
  return {
    left: Math.min(Math.max(left, -(view.panelWidth - KEEP_X)), view.viewWidth - KEEP_X),
    top: Math.min(Math.max(top, 0), view.viewHeight - KEEP_Y),
  }
}
