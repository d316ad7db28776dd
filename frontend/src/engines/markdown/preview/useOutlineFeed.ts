// What the outline takes from the Markdown engine: the heading the rendered view has scrolled
// to. The outline itself comes from the editor store; in the source alone no heading is active.
import type { OutlineItem } from '@/lib/outline'
import { createHeadingLocator } from './activeHeading'

// A heading counts as reached this far below the view's top.
const HEADING_THRESHOLD = 12

export function useOutlineFeed(renderedScroller: () => HTMLElement | null) {
  const locator = createHeadingLocator()

  function activeHeadingIndex(outline: readonly OutlineItem[]): number {
    const scroller = renderedScroller()
    const preview = scroller?.querySelector<HTMLElement>('.md-editor-preview')
    if (!scroller || !preview) return -1
    return locator.activeIndex(scroller, preview, outline, HEADING_THRESHOLD)
  }

  return { activeHeadingIndex, dispose: () => locator.dispose() }
}
