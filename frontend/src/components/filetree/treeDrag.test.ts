import { describe, expect, it } from 'vitest'
import { folderDropTarget, rootDropTarget } from './treeDrag'

describe('drop targets', () => {
  const folder = { path: '/w/a', kind: 'dir' as const }
  const doc = { path: '/w/a/x.md', kind: 'file' as const }
  it.each([
    [folder, '/w/a', null], // itself
    [folder, '/w', null], // its parent
    [folder, '/w/a/sub', null], // its own subfolder
    [folder, '/w/ab', '/w/ab'], // a sibling whose name starts the same
    [doc, '/w/a', null], // the file's parent
    [doc, '/w/ab', '/w/ab'],
    [doc, '/w', '/w'],
  ])('%o onto %s', (src, target, expected) => expect(folderDropTarget(src, target)).toBe(expected))

  it('drops on the root unless the entry lies directly in it', () => {
    expect(rootDropTarget(doc, '/w')).toBe('/w')
    expect(rootDropTarget({ path: '/w/top.md' }, '/w')).toBeNull()
    expect(rootDropTarget(doc, null)).toBeNull()
  })
})
