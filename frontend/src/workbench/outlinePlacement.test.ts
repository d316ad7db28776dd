import { describe, expect, it } from 'vitest'
import type { DocKind, ViewMode } from '@/stores/tabs'
import { outlineViews } from './outlinePlacement'

describe('which outline view the main screen shows', () => {
  it.each<[DocKind | undefined, ViewMode, string, boolean, string]>([
    // kind, mode, outline style, engine page fullscreen → shown
    ['md', 'split', 'fresh', false, 'rail'],
    ['md', 'read', 'classic', false, 'panel'],
    ['qd', 'read', 'classic', false, 'panel'],
    ['text', 'split', 'classic', false, 'panel'],
    ['md', 'edit', 'fresh', false, 'none'],
    ['md', 'edit', 'classic', false, 'none'],
    ['code', 'split', 'classic', false, 'none'],
    ['html', 'read', 'fresh', false, 'none'],
    ['svg', 'split', 'classic', false, 'none'],
    ['pdf', 'read', 'fresh', false, 'none'],
    [undefined, 'read', 'classic', false, 'none'],
    // Reading in the engine's own page fullscreen brings the rail whatever the style.
    ['md', 'read', 'classic', true, 'panel+rail'],
    ['qd', 'read', 'fresh', true, 'rail'],
    ['md', 'split', 'classic', true, 'panel'],
    ['md', 'edit', 'classic', true, 'none'],
  ])('%s in %s, style %s, engine fullscreen %s: %s', (kind, mode, style, full, shown) => {
    const views = outlineViews(kind, mode, style, full)
    const names = [views.panel && 'panel', views.rail && 'rail'].filter(Boolean).join('+') || 'none'
    expect(names).toBe(shown)
  })
})
