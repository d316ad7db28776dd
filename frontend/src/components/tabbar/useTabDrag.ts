// Reordering tabs by dragging: a press becomes a drag past a few pixels, the drop place follows
// the pointer, the strip scrolls by itself near its edges, and the click of the release is
// swallowed.
import { onBeforeUnmount, onMounted, ref, type Ref } from 'vue'
import { useTabsStore, type DocumentTab } from '@/stores/tabs'
import { hideDragGhost, moveDragGhost, showDragGhost } from '@/ui/dragGhost'
import { dropTargetAt, edgeDirection, type DropTarget } from './stripGeometry'

const DRAG_THRESHOLD = 4
const CLICK_SUPPRESS_MS = 300
const EDGE_ZONE = 32
const EDGE_STEP = 8

interface Drag {
  startX: number
  startY: number
  id: string
  title: string
  pointerId: number
  started: boolean
}

export function useTabDrag(strip: Ref<HTMLElement | null>, tabElements: () => HTMLElement[], onStart: () => void) {
  const tabs = useTabsStore()
  const drag = ref<Drag | null>(null)
  const dropTarget = ref<DropTarget | null>(null)
  let lastPointer = { x: 0, y: 0 }
  let frame = 0
  let swallowClicksUntil = 0

  // Every click shortly after a drop belongs to the release, not to a tab or its close button.
  function swallowClick(event: MouseEvent): void {
    if (performance.now() >= swallowClicksUntil) return
    event.stopPropagation()
    event.preventDefault()
  }

  function onPointerDown(event: PointerEvent, tab: DocumentTab): void {
    if (event.button !== 0 || (event.target as HTMLElement).closest('.tv-tab-close')) return
    endDrag()
    drag.value = { startX: event.clientX, startY: event.clientY, id: tab.id, title: tab.title, pointerId: event.pointerId, started: false }
    lastPointer = { x: event.clientX, y: event.clientY }
    window.addEventListener('pointermove', onPointerMove)
    window.addEventListener('pointerup', onPointerUp)
    window.addEventListener('pointercancel', endDrag)
    window.addEventListener('blur', endDrag)
  }

  function measureTarget(): void {
    const d = drag.value
    if (!d) return
    const boxes = tabElements().map((e) => {
      const r = e.getBoundingClientRect()
      return { id: e.dataset.tabId ?? '', left: r.left, right: r.right, top: r.top, bottom: r.bottom }
    })
    dropTarget.value = dropTargetAt(boxes, lastPointer.x, lastPointer.y, d.id)
  }

  function startDrag(d: Drag): void {
    d.started = true
    document.body.classList.add('tv-dragging')
    showDragGhost(d.title, lastPointer.x, lastPointer.y)
    try {
      document.body.setPointerCapture(d.pointerId)
    } catch {
      // The pointer may be gone already; the window listeners still follow it.
    }
    onStart()
    frame = requestAnimationFrame(autoScroll)
  }

  function onPointerMove(event: PointerEvent): void {
    const d = drag.value
    if (!d) return
    if (event.buttons === 0) {
      endDrag()
      return
    }
    lastPointer = { x: event.clientX, y: event.clientY }
    if (!d.started) {
      if (Math.hypot(event.clientX - d.startX, event.clientY - d.startY) < DRAG_THRESHOLD) return
      startDrag(d)
    }
    moveDragGhost(event.clientX, event.clientY)
    measureTarget()
  }

  function autoScroll(): void {
    if (!drag.value?.started || !strip.value) return
    const direction = edgeDirection(lastPointer.x, strip.value.getBoundingClientRect(), EDGE_ZONE)
    if (direction !== 0) {
      strip.value.scrollLeft += direction * EDGE_STEP
      measureTarget()
    }
    frame = requestAnimationFrame(autoScroll)
  }

  function onPointerUp(event: PointerEvent): void {
    const d = drag.value
    if (d?.started) {
      lastPointer = { x: event.clientX, y: event.clientY }
      measureTarget()
      const target = dropTarget.value
      if (target) tabs.moveTab(d.id, target.id, target.place)
      swallowClicksUntil = performance.now() + CLICK_SUPPRESS_MS
    }
    endDrag()
  }

  function endDrag(): void {
    const d = drag.value
    window.removeEventListener('pointermove', onPointerMove)
    window.removeEventListener('pointerup', onPointerUp)
    window.removeEventListener('pointercancel', endDrag)
    window.removeEventListener('blur', endDrag)
    cancelAnimationFrame(frame)
    if (d?.started) {
      document.body.classList.remove('tv-dragging')
      hideDragGhost()
      try {
        if (document.body.hasPointerCapture(d.pointerId)) document.body.releasePointerCapture(d.pointerId)
      } catch {
        // Nothing captured.
      }
    }
    drag.value = null
    dropTarget.value = null
  }

  const dragging = () => !!drag.value?.started

  onMounted(() => {
    window.addEventListener('click', swallowClick, true)
    window.addEventListener('auxclick', swallowClick, true)
  })
  onBeforeUnmount(() => {
    endDrag()
    window.removeEventListener('click', swallowClick, true)
    window.removeEventListener('auxclick', swallowClick, true)
  })

  return { drag, dropTarget, dragging, onPointerDown }
}
