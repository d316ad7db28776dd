// The welcome host's choices, each with hysteresis so that a window on a boundary does not flip.

// The automatic desk flag: on at 1000×520, off below 960 wide or 480 high.
export function nextAutoDesk(was: boolean, width: number, height: number): boolean {
  if (width === 0 || height === 0) return was
  if (!was) return width >= 1000 && height >= 520
  return !(width < 960 || height < 480)
}

// The tree rail flag by window width: on at 1240, kept down to 1200.
export function nextRailFlag(was: boolean, desk: boolean, hasWorkspace: boolean, windowWidth: number): boolean {
  if (!desk || !hasWorkspace) return false
  return was ? windowWidth >= 1200 : windowWidth >= 1240
}

export interface DeskClasses {
  size: 'size-sm' | 'size-lg' | 'size-xl'
  compact: boolean
  roomy: boolean
  tight: boolean
}

export function deskClasses(width: number, height: number, railShown: boolean, railWidth: number): DeskClasses {
  const size = width < 760 ? 'size-sm' : width < 1040 || height < 640 ? 'size-lg' : 'size-xl'
  const tight = width < 1240 || (railShown && width < 1300 + Math.max(200, railWidth) - 208)
  return { size, compact: height < 660, roomy: size === 'size-xl' && height >= 780, tight }
}

// The widest the rail may be in a desk of this width.
export function railMaxWidth(deskWidth: number): number {
  const band = Math.min(deskWidth - 56, 1680)
  return Math.min(360, Math.max(200, Math.round(band - 16 - 918 - 2)))
}

export const clampRail = (width: number, max = 360): number => Math.min(max, Math.max(200, width))

export const PET_W = 52
const PET_RIGHT = 22

// Whether the footer's right part needs room for the docked mascot.
export function footerNeedsPetRoom(width: number, padding: number): boolean {
  const band = Math.max(0, width - 2 * padding)
  const footerEnd = width - padding - Math.max(0, (band - 1680) / 2)
  const petLeft = width - PET_RIGHT - PET_W
  return footerEnd > petLeft - 12
}
