// Pointer drag and drop of tree rows onto folders: a 4-pixel threshold, the shared drag ghost,
// auto-scroll near the tree's edges, and the click that the release produces swallowed.
import { onBeforeUnmount } from 'vue'
import type { EntryKind } from '@/lib/hostTypes'
import { parentPath } from '@/lib/paths'
import { hideDragGhost, moveDragGhost, showDragGhost } from '@/ui/dragGhost'
import { useTreeDragStore } from '@/stores/treeDrag'
import { folderDropTarget, rootDropTarget } from './treeDrag'

const THRESHOLD = 4
const EDGE = 24
const STEP = 10
const SWALLOW_MS = 300
const SWALLOW_REMOVE_MS = 400

interface Gesture {
  x: number
  y: number
  lastX: number
  lastY: number
  path: string
  kind: EntryKind
  name: string
  pointerId: number
  tree: HTMLElement
  dragging: boolean
}

// One pending gesture per page.
let gesture: Gesture | null = null

export interface TreeDropOptions {
  root: () => string | null
  drop: (src: string, target: string) => void
}

export function useTreeDrag(options: TreeDropOptions) {
  const treeDragState = useTreeDragStore()
  let frame = 0

  function targetAt(g: Gesture, x: number, y: number): string | null {
    const src = { path: g.path, kind: g.kind }
    const el = document.elementFromPoint(x, y)
    const row = el?.closest<HTMLElement>('.row[data-path]')
    if (row && g.tree.contains(row)) {
      return row.classList.contains('row--dir') ? folderDropTarget(src, row.dataset.path ?? '') : null
    }
    if (!el || !g.tree.contains(el)) return null
    const rect = g.tree.getBoundingClientRect()
    if (x - rect.left >= g.tree.clientWidth || y - rect.top >= g.tree.clientHeight) return null
    return rootDropTarget(src, options.root())
  }

  function autoScroll(): void {
    const g = gesture
    if (!g || !g.dragging) return
    const rect = g.tree.getBoundingClientRect()
    const before = g.tree.scrollTop
    if (g.lastY < rect.top + EDGE) g.tree.scrollTop = before - STEP
    else if (g.lastY > rect.bottom - EDGE) g.tree.scrollTop = before + STEP
    if (g.tree.scrollTop !== before) treeDragState.over = targetAt(g, g.lastX, g.lastY)
    frame = requestAnimationFrame(autoScroll)
  }

  function cleanup(): void {
    const g = gesture
    gesture = null
    window.removeEventListener('pointermove', onMove)
    window.removeEventListener('pointerup', onUp)
    window.removeEventListener('pointercancel', cleanup)
    window.removeEventListener('blur', cleanup)
    if (g?.dragging) {
      try {
        document.body.releasePointerCapture(g.pointerId)
      } catch {
        // The capture ended with the pointer.
      }
    }
    document.body.classList.remove('tv-dragging')
    hideDragGhost()
    cancelAnimationFrame(frame)
    treeDragState.src = null
    treeDragState.over = null
  }

  function begin(g: Gesture, x: number, y: number): void {
    g.dragging = true
    treeDragState.src = g.path
    document.body.classList.add('tv-dragging')
    showDragGhost(g.name, x, y)
    try {
      document.body.setPointerCapture(g.pointerId)
    } catch {
      // Without capture the window still sees the moves.
    }
    frame = requestAnimationFrame(autoScroll)
  }

  function onMove(event: PointerEvent): void {
    const g = gesture
    if (!g) return
    // The primary button is up although no release came: the gesture is over (before the
    // threshold too, so a later move cannot turn it into a drag).
    if ((event.buttons & 1) === 0) {
      cleanup()
      return
    }
    g.lastX = event.clientX
    g.lastY = event.clientY
    if (!g.dragging) {
      if (Math.hypot(event.clientX - g.x, event.clientY - g.y) < THRESHOLD) return
      begin(g, event.clientX, event.clientY)
    }
    moveDragGhost(event.clientX, event.clientY)
    treeDragState.over = targetAt(g, event.clientX, event.clientY)
  }

  // The click swallower of the last drop, removed after a while or when the tree goes away.
  let stopSwallowing: (() => void) | null = null
  function swallowClicks(): void {
    stopSwallowing?.()
    const until = performance.now() + SWALLOW_MS
    const swallow = (event: MouseEvent) => {
      if (performance.now() > until) return
      event.stopPropagation()
      event.preventDefault()
    }
    window.addEventListener('click', swallow, true)
    const timer = setTimeout(() => stopSwallowing?.(), SWALLOW_REMOVE_MS)
    stopSwallowing = () => {
      clearTimeout(timer)
      window.removeEventListener('click', swallow, true)
      stopSwallowing = null
    }
  }

  function onUp(event: PointerEvent): void {
    const g = gesture
    if (!g) return
    const target = g.dragging ? targetAt(g, event.clientX, event.clientY) : null
    const dragged = g.dragging
    cleanup()
    if (!dragged) return
    swallowClicks()
    if (target && target !== g.path && target !== parentPath(g.path)) options.drop(g.path, target)
  }

  // Pointer-down on a row of `tree`.
  function press(event: PointerEvent, tree: HTMLElement): void {
    if (event.button !== 0 || gesture) return
    const row = (event.target as Element | null)?.closest<HTMLElement>('.row[data-path]')
    if (!row || !tree.contains(row)) return
    gesture = {
      x: event.clientX,
      y: event.clientY,
      lastX: event.clientX,
      lastY: event.clientY,
      path: row.dataset.path ?? '',
      kind: row.classList.contains('row--dir') ? 'dir' : 'file',
      name: row.querySelector('.name')?.textContent ?? '',
      pointerId: event.pointerId,
      tree,
      dragging: false,
    }
    window.addEventListener('pointermove', onMove)
    window.addEventListener('pointerup', onUp)
    window.addEventListener('pointercancel', cleanup)
    window.addEventListener('blur', cleanup)
  }

  onBeforeUnmount(() => {
    if (gesture) cleanup()
    stopSwallowing?.()
  })

  return { press }
}
