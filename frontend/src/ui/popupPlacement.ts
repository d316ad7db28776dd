// Placement of the settings pickers' popups: attached to the body, right-aligned under the
// trigger (above it when there is no room below), kept inside the window, and placed again
// when the window resizes, something else scrolls or the entries change.
import { onBeforeUnmount, ref, type Ref } from 'vue'

const GAP = 4
const EDGE = 8
export const POPUP_MAX_WIDTH = 320
export const POPUP_LABEL_PAD = 64

export interface Box {
  top: number
  bottom: number
  right: number
}

export interface Viewport {
  width: number
  height: number
}

// The select's popup: as wide as its trigger or its widest label plus room, at most 320 px.
export function selectPopupWidth(triggerWidth: number, widestLabel: number): number {
  return Math.min(POPUP_MAX_WIDTH, Math.max(triggerWidth, widestLabel + POPUP_LABEL_PAD))
}

export function placePopup(trigger: Box, width: number, height: number, view: Viewport): { left: number; top: number } {
  let top = trigger.bottom + GAP
  const above = trigger.top - GAP - height
  if (top + height > view.height - EDGE && above >= EDGE) top = above
  const left = Math.max(EDGE, Math.min(trigger.right - width, view.width - EDGE - width))
  return { left, top }
}

export interface PopupPlacement {
  // Inline style of the panel: fixed, on the settings layer, hidden until placed.
  style: Ref<Record<string, string>>
  place(): void
  // Follows resizes and scrolls while the popup is open.
  follow(): void
  unfollow(): void
}

// `width` gives the panel's width from the trigger's width and the panel itself.
export function usePopupPlacement(
  trigger: Ref<HTMLElement | null>,
  panel: Ref<HTMLElement | null>,
  width: (triggerWidth: number, panel: HTMLElement) => number,
): PopupPlacement {
  const hidden = { position: 'fixed', zIndex: 'calc(var(--tv-z-settings) + 5)', visibility: 'hidden', left: '0px', top: '0px' }
  const style = ref<Record<string, string>>({ ...hidden })

  function place(): void {
    const t = trigger.value
    const p = panel.value
    if (!t || !p) return
    const box = t.getBoundingClientRect()
    const w = Math.round(width(box.width, p))
    // The height at the final width.
    p.style.width = `${w}px`
    const { left, top } = placePopup(box, w, p.offsetHeight, { width: window.innerWidth, height: window.innerHeight })
    style.value = { ...hidden, visibility: 'visible', width: `${w}px`, left: `${left}px`, top: `${top}px` }
  }

  const onScroll = (event: Event) => {
    const target = event.target
    if (target instanceof Node && panel.value?.contains(target)) return
    place()
  }
  let following = false
  function follow(): void {
    if (following) return
    following = true
    window.addEventListener('resize', place)
    window.addEventListener('scroll', onScroll, true)
  }
  function unfollow(): void {
    if (!following) return
    following = false
    window.removeEventListener('resize', place)
    window.removeEventListener('scroll', onScroll, true)
    style.value = { ...hidden }
  }
  onBeforeUnmount(unfollow)
  return { style, place, follow, unfollow }
}
