// The tree panel's width: initial and re-clamped from the props and the remembered setting, and
// the drag of the handle on its right edge (fully left hides the panel).
import { computed, onBeforeUnmount, ref, watch } from 'vue'
import { useSettingsStore } from '@/stores/settings'

const DEFAULT_WIDTH = 260
const HIDE_BELOW = 120

export interface PanelWidthProps {
  fixedWidth?: number
  minWidth: number
  maxWidth: number
}

export function usePanelWidth(props: PanelWidthProps, emitResize: (w: number) => void, emitHide: (w: number) => void) {
  const settings = useSettingsStore()
  const clamp = (w: number) => Math.min(props.maxWidth, Math.max(props.minWidth, w))
  const wanted = () => {
    if (props.fixedWidth !== undefined) return props.fixedWidth
    const s = settings.settings
    return s.fileTreeRememberWidth && Number.isFinite(s.fileTreeWidth) ? Math.round(s.fileTreeWidth) : DEFAULT_WIDTH
  }
  const width = ref(clamp(wanted()))
  const dragging = ref(false)
  let startX = 0
  let startWidth = 0
  let requested = 0

  watch(
    () => [props.fixedWidth, props.minWidth, props.maxWidth, settings.settings.fileTreeWidth, settings.settings.fileTreeRememberWidth],
    () => {
      if (!dragging.value) width.value = clamp(wanted())
    },
  )

  function onMove(event: PointerEvent): void {
    requested = Math.min(props.maxWidth, Math.max(0, startWidth + event.clientX - startX))
    width.value = requested
    emitResize(requested)
  }

  function end(): void {
    if (!dragging.value) return
    dragging.value = false
    document.body.classList.remove('tv-col-dragging')
    window.removeEventListener('pointermove', onMove)
    window.removeEventListener('pointerup', end)
    window.removeEventListener('pointercancel', end)
    if (requested < HIDE_BELOW) {
      width.value = startWidth
      emitHide(startWidth)
      return
    }
    width.value = clamp(requested)
    emitResize(width.value)
    if (props.fixedWidth === undefined && settings.settings.fileTreeRememberWidth) {
      settings.update({ fileTreeWidth: width.value })
    }
  }

  function startResize(event: PointerEvent): void {
    if (event.button !== 0) return
    event.preventDefault()
    dragging.value = true
    startX = event.clientX
    startWidth = width.value
    requested = startWidth
    document.body.classList.add('tv-col-dragging')
    window.addEventListener('pointermove', onMove)
    window.addEventListener('pointerup', end)
    window.addEventListener('pointercancel', end)
  }

  onBeforeUnmount(() => {
    window.removeEventListener('pointermove', onMove)
    window.removeEventListener('pointerup', end)
    window.removeEventListener('pointercancel', end)
    if (dragging.value) document.body.classList.remove('tv-col-dragging')
  })

  return { width: computed(() => width.value), dragging, startResize }
}
