// Which outline view the main screen shows: the docked panel in the classic style, the floating
// rail in the "fresh" style, and the rail whenever a Markdown or rich-text engine reads in its
// own page fullscreen.
import { isPreviewKind, type DocKind, type ViewMode } from '@/stores/tabs'

export interface OutlineViews {
  panel: boolean
  rail: boolean
}

const NO_OUTLINE_KINDS: ReadonlySet<DocKind> = new Set(['html', 'svg', 'code'])

export function outlineViews(
  kind: DocKind | undefined,
  mode: ViewMode,
  outlineStyle: string,
  enginePageFull: boolean,
): OutlineViews {
  const applies = kind !== undefined && !isPreviewKind(kind) && !NO_OUTLINE_KINDS.has(kind) && mode !== 'edit'
  const fresh = outlineStyle === 'fresh'
  const readingFull = mode === 'read' && (kind === 'md' || kind === 'qd') && enginePageFull
  return { panel: applies && !fresh, rail: (applies && fresh) || readingFull }
}
