// Moving a dialog by its head: a press on the head (not on one of its buttons) and a move of
// more than 2 px shifts the box, which stays 8 px inside the window. `reset` puts it back in
// the middle (a dialog opens there each time); `stopDrag` ends a drag when the dialog closes.
import { onBeforeUnmount, ref, type Ref } from 'vue'

const DRAG_THRESHOLD = 2
const EDGE = 8

interface Box {
  left: number
  top: number
  right: number
  bottom: number
}

// The offset of a box that was at `start` (its rectangle `rect`) after the pointer moved by dx, dy.
function dragOffset(
  start: { x: number; y: number },
  rect: Box,
  dx: number,
  dy: number,
  view: { width: number; height: number },
): { x: number; y: number } {
  const x = Math.min(Math.max(dx, EDGE - rect.left), view.width - EDGE - rect.right)
  const y = Math.min(Math.max(dy, EDGE - rect.top), view.height - EDGE - rect.bottom)
  return { x: start.x + x, y: start.y + y }
}

export function useDialogDrag(box: Ref<HTMLElement | null>) {
  const offset = ref({ x: 0, y: 0 })
  const dragging = ref(false)
  let from = { x: 0, y: 0, ox: 0, oy: 0, rect: null as DOMRect | null }

  function onMove(event: MouseEvent): void {
    const dx = event.clientX - from.x
    const dy = event.clientY - from.y
    if (!dragging.value && Math.abs(dx) <= DRAG_THRESHOLD && Math.abs(dy) <= DRAG_THRESHOLD) return
    dragging.value = true
    if (!from.rect) return
    offset.value = dragOffset({ x: from.ox, y: from.oy }, from.rect, dx, dy, { width: window.innerWidth, height: window.innerHeight })
  }

  function stop(): void {
    window.removeEventListener('mousemove', onMove)
    window.removeEventListener('mouseup', stop)
    dragging.value = false
  }

  function startDrag(event: MouseEvent): void {
    if (event.button !== 0 || (event.target as HTMLElement).closest('button')) return
    from = { x: event.clientX, y: event.clientY, ox: offset.value.x, oy: offset.value.y, rect: box.value?.getBoundingClientRect() ?? null }
    window.addEventListener('mousemove', onMove)
    window.addEventListener('mouseup', stop)
  }

  function reset(): void {
    offset.value = { x: 0, y: 0 }
  }

  onBeforeUnmount(stop)
  return { offset, dragging, startDrag, stopDrag: stop, reset }
}
