// The boundary between the source and the rendered pane of an HTML or SVG document: the source's
// share of the text area in percent, kept so that the rendered pane stays at least 340 px wide.
const MIN_SHARE = 15
const MAX_SHARE = 85
const MIN_RENDERED_PX = 340

export function splitBounds(width: number): { min: number; max: number } {
  if (!(width > 0)) return { min: MIN_SHARE, max: MAX_SHARE }
  const max = Math.max(MIN_SHARE, Math.min(MAX_SHARE, ((width - MIN_RENDERED_PX) / width) * 100))
  return { min: MIN_SHARE, max }
}

export function clampSplit(percent: number, width: number): number {
  const { min, max } = splitBounds(width)
  return Math.min(max, Math.max(min, percent))
}

// Follows a press on the handle until the button is released: the share moves with the pointer,
// at most once per animation frame; frames leave the pointer to the page meanwhile.
export function dragSplit(press: MouseEvent, startPercent: number, width: number, onChange: (percent: number) => void): void {
  if (press.button !== 0) return
  press.preventDefault()
  const startX = press.clientX
  let frame = 0
  let lastX = startX
  document.body.classList.add('tv-col-dragging')
  const apply = () => {
    frame = 0
    onChange(clampSplit(startPercent + ((lastX - startX) / Math.max(1, width)) * 100, width))
  }
  const move = (e: MouseEvent) => {
    lastX = e.clientX
    if (!frame) frame = requestAnimationFrame(apply)
  }
  const up = () => {
    if (frame) cancelAnimationFrame(frame)
    apply()
    document.body.classList.remove('tv-col-dragging')
    window.removeEventListener('mousemove', move)
    window.removeEventListener('mouseup', up)
  }
  window.addEventListener('mousemove', move)
  window.addEventListener('mouseup', up)
}
