// The split preview follows the source editor's scrolling, at most once per frame, while
// scroll sync is on.
import type { EditorView } from '@codemirror/view'
import { createPreviewScrollSync } from './previewScrollSync'

export function useSplitScrollSync(view: () => EditorView | undefined, previewPane: () => HTMLElement | null, enabled: () => boolean) {
  // The package's own scroll following measures every preview block against every source line
  // on each rendering (quadratic in the blocks); this one searches.
  const sync = createPreviewScrollSync(view, previewPane)
  let scroller: HTMLElement | null = null
  let frame = 0

  function onSourceScroll(): void {
    if (frame || !enabled()) return
    frame = requestAnimationFrame(() => {
      frame = 0
      sync.follow()
    })
  }

  // Listens to the scroller of the source editor now shown.
  function followScroller(next: HTMLElement): void {
    if (scroller === next) return
    scroller?.removeEventListener('scroll', onSourceScroll)
    scroller = next
    next.addEventListener('scroll', onSourceScroll, { passive: true })
  }

  // The preview's blocks changed; `refollow` when their heights did too (pieces arrived).
  function invalidate(refollow = false): void {
    sync.invalidate()
    if (refollow) onSourceScroll()
  }

  function dispose(): void {
    cancelAnimationFrame(frame)
    scroller?.removeEventListener('scroll', onSourceScroll)
  }

  return { followScroller, invalidate, dispose }
}
