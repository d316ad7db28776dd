// The split preview follows the source editor's scrolling, at most once per frame, while
// scroll sync is on. Once the preview is scrolled on its own (by the user, or to a link's
// target), it stays where it was put until the source scrolls again: pieces that arrive in the
// meantime do not pull it back to the source's position.
import type { EditorView } from '@codemirror/view'
import { createPreviewScrollSync } from './previewScrollSync'

export function useSplitScrollSync(view: () => EditorView | undefined, previewPane: () => HTMLElement | null, enabled: () => boolean) {
  // The package's own scroll following measures every preview block against every source line
  // on each rendering (quadratic in the blocks); this one searches.
  const sync = createPreviewScrollSync(view, previewPane)
  let scroller: HTMLElement | null = null
  let frame = 0
  // False while the preview shows a place of its own.
  let following = true
  // Where the last follow put the preview.
  let followedTop: number | null = null

  function schedule(): void {
    if (frame || !enabled()) return
    frame = requestAnimationFrame(() => {
      frame = 0
      sync.follow()
      followedTop = previewPane()?.scrollTop ?? null
    })
  }

  function onSourceScroll(): void {
    following = true
    schedule()
  }

  // Scroll events do not bubble: the document hears those of the preview pane while capturing.
  // One that leaves the pane elsewhere than the last follow put it comes from the user or a jump.
  // While a follow waits for its frame the pane's heights are changing, and the follow sets it.
  function onScroll(event: Event): void {
    const pane = previewPane()
    if (frame || !pane || event.target !== pane) return
    if (followedTop === null || Math.abs(pane.scrollTop - followedTop) > 1) following = false
  }
  document.addEventListener('scroll', onScroll, { capture: true, passive: true })

  // Listens to the scroller of the source editor now shown.
  function followScroller(next: HTMLElement): void {
    if (scroller === next) return
    scroller?.removeEventListener('scroll', onSourceScroll)
    scroller = next
    next.addEventListener('scroll', onSourceScroll, { passive: true })
  }

  // The preview's blocks changed; `refollow` when their heights did too (pieces arrived): the
  // preview follows the source again unless it shows a place of its own.
  function invalidate(refollow = false): void {
    sync.invalidate()
    if (refollow && following) schedule()
  }

  function dispose(): void {
    cancelAnimationFrame(frame)
    scroller?.removeEventListener('scroll', onSourceScroll)
    document.removeEventListener('scroll', onScroll, { capture: true })
  }

  return { followScroller, invalidate, dispose }
}
