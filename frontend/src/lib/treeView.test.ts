import { describe, expect, it } from 'vitest'
import type { TreeNode } from '@/lib/hostTypes'
import { naturalCompare, sortTree } from './treeSort'
import { filterForest, fileRowTip, formatMtime, formatSize, newFileExtension, visibleRows } from './treeView'

const file = (path: string, size = 0, mtimeMs = 0): TreeNode => ({
  name: path.slice(path.lastIndexOf('/') + 1),
  path,
  kind: 'file',
  children: null,
  size,
  mtimeMs,
})
const dir = (path: string, children: TreeNode[] = []): TreeNode => ({
  name: path.slice(path.lastIndexOf('/') + 1),
  path,
  kind: 'dir',
  children,
  size: null,
  mtimeMs: null,
})
const names = (nodes: TreeNode[] | null) => (nodes ?? []).map((n) => n.name)

describe('naturalCompare', () => {
  it.each([
    ['img2', 'img10', -1],
    ['file007', 'file7', -1], // equal numbers: the raw text decides
    ['file7', 'file007', 1],
    ['a', 'B', -1],
    ['B', 'a', 1],
    ['A', 'a', -1], // same letters: stable by code unit
    ['abc', 'ab', 1],
    ['x0', 'x00', -1],
    ['v1.10', 'v1.9', 1],
    ['same', 'same', 0],
  ])('%s vs %s', (a, b, sign) => expect(Math.sign(naturalCompare(a, b))).toBe(sign))
})

describe('sortTree', () => {
  const sample = () =>
    dir('/w', [
      file('/w/img10.png', 10, 300),
      dir('/w/zeta', [file('/w/zeta/b.md', 1, 5), file('/w/zeta/a.md', 1, 5)]),
      file('/w/img2.png', 30, 100),
      dir('/w/Alpha'),
      file('/w/file007.txt', 20, 300),
      file('/w/file7.txt', 20, 300),
    ])

  it.each([
    ['name-asc', ['Alpha', 'zeta', 'file007.txt', 'file7.txt', 'img2.png', 'img10.png']],
    ['name-desc', ['zeta', 'Alpha', 'img10.png', 'img2.png', 'file7.txt', 'file007.txt']],
    // Folders stay first in ascending name order; equal times fall back to natural name order.
    ['mtime-desc', ['Alpha', 'zeta', 'file007.txt', 'file7.txt', 'img10.png', 'img2.png']],
    ['mtime-asc', ['Alpha', 'zeta', 'img2.png', 'file007.txt', 'file7.txt', 'img10.png']],
    ['size-desc', ['Alpha', 'zeta', 'img2.png', 'file007.txt', 'file7.txt', 'img10.png']],
    ['size-asc', ['Alpha', 'zeta', 'img10.png', 'file007.txt', 'file7.txt', 'img2.png']],
    ['bogus', ['Alpha', 'zeta', 'file007.txt', 'file7.txt', 'img2.png', 'img10.png']],
  ])('%s', (order, expected) => {
    const tree = sample()
    const children = tree.children
    sortTree(tree, order)
    expect(names(tree.children)).toEqual(expected)
    expect(tree.children).toBe(children) // in place
    // Nested folders are sorted too.
    const nested = names(tree.children!.find((n) => n.name === 'zeta')!.children)
    expect(nested).toEqual(order === 'name-desc' ? ['b.md', 'a.md'] : ['a.md', 'b.md'])
  })
})

describe('filterForest', () => {
  const forest = [
    dir('/w/docs', [file('/w/docs/guide.md'), dir('/w/docs/img', [file('/w/docs/img/logo.png')])]),
    dir('/w/src', [file('/w/src/main.ts'), dir('/w/src/guides', [file('/w/src/guides/x.ts')]), dir('/w/src/empty')]),
    file('/w/README.md'),
  ]

  it('keeps matching files with their ancestors and matching folders whole', () => {
    const kept = filterForest(forest, '  GUIDE ')
    expect(names(kept)).toEqual(['docs', 'src'])
    expect(names(kept[0].children)).toEqual(['guide.md'])
    const src = kept[1]
    expect(names(src.children)).toEqual(['guides'])
    expect(names(src.children![0].children)).toEqual(['x.ts'])
    // The tree itself is untouched.
    expect(names(forest[1].children)).toEqual(['main.ts', 'guides', 'empty'])
  })

  it('gives nothing for no match and everything for a blank filter', () => {
    expect(filterForest(forest, 'nomatch')).toEqual([])
    expect(filterForest(forest, '   ')).toEqual(forest)
  })

  it('lists visible rows through open folders only', () => {
    const rows = visibleRows(forest, new Set(['/w/docs', '/w/docs/img', '/w/src/guides']))
    expect(rows.map((r) => `${r.depth}:${r.node.name}`)).toEqual(['0:docs', '1:guide.md', '1:img', '2:logo.png', '0:src', '0:README.md'])
  })
})

describe('size and time cells', () => {
  it.each([
    [1023, '1023 B'],
    [1024, '1 KB'],
    [1536, '1.5 KB'],
    [102400, '100 KB'],
    [2.3 * 1024 ** 3, '2.3 GB'],
    [0, '0 B'],
    [-1, ''],
    [null, ''],
    [Number.NaN, ''],
  ])('size %s is "%s"', (size, text) => expect(formatSize(size)).toBe(text))

  it('shows the time today, month and day this year, the date before', () => {
    const now = new Date(2026, 11, 16, 15, 0)
    expect(formatMtime(new Date(2026, 11, 16, 9, 5).getTime(), now)).toBe('09:05')
    expect(formatMtime(new Date(2026, 1, 3, 22, 30).getTime(), now)).toBe('02-03 22:30')
    expect(formatMtime(new Date(2025, 11, 16, 9, 5).getTime(), now)).toBe('2025-12-16')
    expect(formatMtime(0, now)).toBe('')
  })

  it('puts the full time and the size in a file row tooltip', () => {
    const ms = new Date(2026, 0, 2, 3, 4).getTime()
    expect(fileRowTip(file('/w/a.md', 2048, ms))).toBe('a.md · 2026-01-02 03:04 · 2 KB')
    expect(fileRowTip({ ...file('/w/a.md'), size: null, mtimeMs: null })).toBe('a.md')
  })
})

describe('newFileExtension', () => {
  const tab = (kind: string, path: string | null, draftPath: string | null = null) => ({ kind, path, draftPath })
  it.each([
    ['no document', null, '.md'],
    // A preview's own extension is no name for a new text file.
    ['a picture', tab('image', '/d/a.png'), '.md'],
    ['a Word file', tab('docx', '/d/a.docx'), '.md'],
    ['a PDF', tab('pdf', '/d/a.pdf'), '.md'],
    ['a workbook', tab('xlsx', '/d/a.xlsx'), '.md'],
    ['a code file', tab('code', '/d/a.rs'), '.rs'],
    ['an untitled draft', tab('qd', null, '/drafts/x.qd'), '.qd'],
    ['an untitled rich-text tab', tab('qd', null), '.qd'],
  ])('%s: %s', (_what, active, ext) => {
    expect(newFileExtension(active)).toBe(ext)
  })
})
