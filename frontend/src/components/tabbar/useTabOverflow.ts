// The overflow menu: resting on a tab at the strip's edge offers the tabs scrolled out of view on
// that side; it closes a moment after the pointer leaves, on a press elsewhere, a scroll or a
// change in the number of tabs.
import { computed, nextTick, onBeforeUnmount, onMounted, ref, watch, type Ref } from 'vue'
import { useTabsStore, type DocumentTab } from '@/stores/tabs'
import { overflowPick, visibleFractions } from './stripGeometry'

const OVERFLOW_SHOW_MS = 260
const OVERFLOW_HIDE_MS = 220
const MENU_GAP = 6
const MENU_MARGIN = 6

interface Overflow {
  side: 'left' | 'right'
  ids: string[]
  x: number
  y: number
}

export function useTabOverflow(strip: Ref<HTMLElement | null>, tabElements: () => HTMLElement[], dragging: () => boolean) {
  const tabs = useTabsStore()
  const overflow = ref<Overflow | null>(null)
  const overflowEl = ref<HTMLElement | null>(null)
  const overflowTabs = computed(() =>
    (overflow.value?.ids ?? []).map((id) => tabs.tabs.find((t) => t.id === id)).filter((t): t is DocumentTab => !!t),
  )
  let showTimer: ReturnType<typeof setTimeout> | undefined
  let hideTimer: ReturnType<typeof setTimeout> | undefined

  function cancelOverflowTimers(): void {
    clearTimeout(showTimer)
    clearTimeout(hideTimer)
  }

  function closeOverflow(): void {
    cancelOverflowTimers()
    overflow.value = null
  }

  function onTabEnter(tabId: string): void {
    clearTimeout(hideTimer)
    clearTimeout(showTimer)
    if (dragging()) return
    showTimer = setTimeout(() => void measureOverflow(tabId), OVERFLOW_SHOW_MS)
  }

  function keepOverflow(): void {
    clearTimeout(hideTimer)
  }

  function scheduleOverflowHide(): void {
    clearTimeout(showTimer)
    clearTimeout(hideTimer)
    if (overflow.value) hideTimer = setTimeout(closeOverflow, OVERFLOW_HIDE_MS)
  }

  async function measureOverflow(tabId: string): Promise<void> {
    if (!strip.value || dragging()) return
    const els = tabElements()
    const index = els.findIndex((e) => e.dataset.tabId === tabId)
    const stripBox = strip.value.getBoundingClientRect()
    const boxes = els.map((e) => e.getBoundingClientRect())
    const pick = overflowPick(index, visibleFractions(boxes, stripBox))
    if (!pick) {
      overflow.value = null
      return
    }
    const box = boxes[index]
    const x = pick.side === 'right' ? Math.min(box.right, stripBox.right) : Math.max(box.left, stripBox.left)
    overflow.value = { side: pick.side, ids: pick.indices.map((i) => els[i].dataset.tabId ?? ''), x, y: box.bottom + MENU_GAP }
    await nextTick()
    const menuEl = overflowEl.value
    if (!menuEl || !overflow.value) return
    // Right-side menus open leftwards from their anchor; both stay inside the window.
    const width = menuEl.offsetWidth
    const left = overflow.value.side === 'right' ? x - width : x
    const maxLeft = window.innerWidth - width - MENU_MARGIN
    overflow.value = { ...overflow.value, x: Math.max(MENU_MARGIN, Math.min(left, maxLeft)) }
  }

  function pickOverflow(tab: DocumentTab): void {
    tabs.activate(tab.id)
    closeOverflow()
  }

  const overflowStyle = computed(() => {
    const o = overflow.value
    if (!o) return {}
    return { left: `${o.x}px`, top: `${o.y}px` }
  })

  watch(
    () => tabs.tabs.length,
    () => closeOverflow(),
  )

  // Any click elsewhere in the document closes the overflow menu.
  function onDocumentPress(event: MouseEvent): void {
    const target = event.target instanceof Node ? event.target : null
    if (overflow.value && !(target && overflowEl.value?.contains(target))) closeOverflow()
  }

  onMounted(() => document.addEventListener('mousedown', onDocumentPress, true))
  onBeforeUnmount(() => {
    cancelOverflowTimers()
    document.removeEventListener('mousedown', onDocumentPress, true)
  })

  return { overflow, overflowEl, overflowTabs, overflowStyle, closeOverflow, onTabEnter, keepOverflow, scheduleOverflowHide, pickOverflow }
}
