// The shared zoom model of the preview frames and the picture pane (percent), and the coarser
// one of the PDF pane.
export const ZOOM_MIN = 5
export const ZOOM_MAX = 20000

export function clampZoom(value: number): number {
  if (!Number.isFinite(value)) return 100
  return Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, Math.round(value)))
}

// One step in (+1) or out (-1): fine steps of 10 % below 100, coarse steps of 25 % above it.
export function nextZoom(zoom: number, direction: 1 | -1): number {
  const start = Number.isFinite(zoom) && zoom > 0 ? zoom : 100
  if (direction > 0) return clampZoom(start * (start < 100 ? 1.1 : 1.25))
  return clampZoom(start / (start <= 100 ? 1.1 : 1.25))
}

export const PDF_ZOOM_MIN = 30
export const PDF_ZOOM_MAX = 300
const PDF_ZOOM_STEP = 10

// A zoom button of the PDF pane: from fit to width (`zoom` null) the step starts at the fitted
// percentage, rounded.
export function pdfZoomStep(zoom: number | null, fittedPercent: number, direction: 1 | -1): number {
  const start = zoom ?? Math.round(fittedPercent)
  return Math.min(PDF_ZOOM_MAX, Math.max(PDF_ZOOM_MIN, start + direction * PDF_ZOOM_STEP))
}

// The fit-to-width scale of the PDF pane: the scroll area less 32 px over the widest page.
export function pdfFitScale(areaWidth: number, widestPage: number): number {
  if (!(widestPage > 0)) return 1
  return Math.min(3, Math.max(0.3, (areaWidth - 32) / widestPage))
}
