// Size and place of the floating search panel: fixed near the top right until the user drags
// it by its head or foot; it stays inside the window while dragged.
import { computed, onBeforeUnmount, onMounted, ref, type Ref } from 'vue'

export const PANEL_WIDTH = 480
export const PANEL_HEIGHT = 360
const EDGE = 8

export interface PanelBox {
  width: number
  height: number
}

// The panel's size in a window of the given size.
export function panelSize(winWidth: number, winHeight: number): PanelBox {
  return { width: Math.min(PANEL_WIDTH, winWidth - 24), height: Math.min(PANEL_HEIGHT, winHeight - 120) }
}

// A dragged position kept inside the window.
export function clampPanel(left: number, top: number, width: number, winWidth: number, winHeight: number) {
  return {
    left: Math.max(EDGE, Math.min(left, winWidth - width - EDGE)),
    top: Math.max(EDGE, Math.min(top, winHeight - 120)),
  }
}

export function usePanelPlacement(panel: Ref<HTMLElement | null>) {
  const winWidth = ref(window.innerWidth)
  const winHeight = ref(window.innerHeight)
  const position = ref<{ left: number; top: number } | null>(null)
  const dragging = ref(false)

  const onResize = () => {
    winWidth.value = window.innerWidth
    winHeight.value = window.innerHeight
  }
  onMounted(() => window.addEventListener('resize', onResize))
  onBeforeUnmount(() => window.removeEventListener('resize', onResize))

  const style = computed(() => {
    const { width, height } = panelSize(winWidth.value, winHeight.value)
    const place = position.value
      ? { left: `${position.value.left}px`, top: `${position.value.top}px` }
      : { right: '28px', top: '64px' }
    return { width: `${width}px`, height: `${height}px`, ...place }
  })

  function startDrag(event: PointerEvent): void {
    const el = panel.value
    const target = event.target as HTMLElement | null
    if (!el || event.button !== 0 || target?.closest('input, button, textarea')) return
    event.preventDefault()
    const rect = el.getBoundingClientRect()
    position.value = { left: rect.left, top: rect.top }
    const dx = event.clientX - rect.left
    const dy = event.clientY - rect.top
    const handle = event.currentTarget as HTMLElement
    dragging.value = true
    try {
      handle.setPointerCapture(event.pointerId)
    } catch {
      // Capture fails for a pointer that is already gone; the drag still follows moves.
    }
    const move = (e: PointerEvent) => {
      const { width } = panelSize(winWidth.value, winHeight.value)
      position.value = clampPanel(e.clientX - dx, e.clientY - dy, width, winWidth.value, winHeight.value)
    }
    const end = () => {
      dragging.value = false
      handle.removeEventListener('pointermove', move)
      handle.removeEventListener('pointerup', end)
      handle.removeEventListener('pointercancel', end)
    }
    handle.addEventListener('pointermove', move)
    handle.addEventListener('pointerup', end)
    handle.addEventListener('pointercancel', end)
  }

  return { style, startDrag, dragging }
}
