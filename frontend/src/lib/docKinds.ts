// The kinds of document a tab holds and the three view modes: the vocabulary the stores, the
// engines and the menus share.
import type { PreviewKind } from '@/lib/hostTypes'

export type EditableKind = 'md' | 'qd' | 'code' | 'html' | 'svg'
// `text`: a restored tab whose snapshot had no kind (shown in the code engine).
export type DocKind = EditableKind | PreviewKind | 'text'
export type ViewMode = 'edit' | 'split' | 'read'

export function isViewMode(value: unknown): value is ViewMode {
  return value === 'edit' || value === 'split' || value === 'read'
}

const PREVIEW_KINDS: ReadonlySet<string> = new Set(['docx', 'xlsx', 'image', 'pdf'])

export function isPreviewKind(kind: string): boolean {
  return PREVIEW_KINDS.has(kind)
}
