// Follows the page's scrolling: the editor store's active heading comes from the active engine,
// at most once per 90 ms (the last scroll of an interval always counts), and is read again after
// the paint that follows a change of tab, view or outline, and before the paint of an engine's
// first showing of its document (which may come after the outline: the outline does not wait for
// the engine).
import { nextTick, onBeforeUnmount, onMounted, watch } from 'vue'
import { activeEngine } from '@/engineApi/activeEngine'
import { useEditorStore } from '@/stores/editor'
import { useTabsStore } from '@/stores/tabs'

const THROTTLE_MS = 90

export function useReadingTracker(): { readBeforePaint: () => void } {
  const editor = useEditorStore()
  const tabs = useTabsStore()
  let last = 0
  let timer = 0

  const update = () => {
    last = performance.now()
    timer = 0
    const index = activeEngine()?.headings?.activeHeadingIndex(editor.outline) ?? -1
    if (editor.activeHeading !== index) editor.activeHeading = index
  }

  const onScroll = () => {
    const wait = THROTTLE_MS - (performance.now() - last)
    if (wait <= 0) update()
    else if (!timer) timer = window.setTimeout(update, wait)
  }

  // After the next render has been painted: reading positions right after a change would
  // force the page's layout in the middle of the change (a keystroke's, say).
  const afterPaint = () => requestAnimationFrame(() => window.setTimeout(update, 0))
  const readAfterPaint = () => void nextTick(afterPaint)
  // In the next frame, before its paint: an engine's first showing lays its document out for that
  // paint anyway, and read after it the outline marked its heading in a frame of its own.
  const readBeforePaint = () => void nextTick(() => requestAnimationFrame(update))
  watch(() => [tabs.activeId, editor.mode, editor.outline], readAfterPaint)
  onMounted(() => document.addEventListener('scroll', onScroll, { capture: true, passive: true }))
  onBeforeUnmount(() => {
    document.removeEventListener('scroll', onScroll, { capture: true })
    clearTimeout(timer)
  })
  return { readBeforePaint }
}
