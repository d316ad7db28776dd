// The scroll part of an engine whose document lives in one scroller: keeping and restoring its
// offset, going to the top, and how far through the document the view is.
import { smoothScroll } from '@/reading/smoothScroll'
import { captureScrollTop, restoreScrollTop } from './scrollRestore'
import type { EditorEngine } from '../engineApi/types'

type ScrollerMethods = Pick<EditorEngine, 'captureScroll' | 'restoreScroll' | 'scrollToTop' | 'smoothBackToTop' | 'readingProgress'>

// 0 at the top, 1 at the bottom; a document that barely scrolls counts as at the top.
export function scrollProgress(el: HTMLElement | null | undefined): number {
  if (!el) return 0
  const range = el.scrollHeight - el.clientHeight
  if (range <= 8) return 0
  return Math.min(1, Math.max(0, el.scrollTop / range))
}

export function scrollerMethods(scroller: () => HTMLElement | null): ScrollerMethods {
  return {
    captureScroll: () => captureScrollTop(scroller()),
    restoreScroll: (px) => restoreScrollTop(scroller, px),
    scrollToTop() {
      const s = scroller()
      if (s) s.scrollTop = 0
    },
    smoothBackToTop: () => smoothScroll(scroller()),
    readingProgress: () => scrollProgress(scroller()),
  }
}
