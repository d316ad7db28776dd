// Orders of the workspace tree: folders first, then files by name, time or size.
import type { TreeNode } from '@/lib/hostTypes'

export const TREE_SORTS = ['name-asc', 'name-desc', 'mtime-desc', 'mtime-asc', 'size-desc', 'size-asc'] as const
export type TreeSort = (typeof TREE_SORTS)[number]

const isDigit = (code: number) => code >= 48 && code <= 57

// Digit runs compare by value (leading zeros stripped, shorter run smaller), other characters
// lowercased by code unit; with equal remainders the raw strings decide, so "a" and "A" get a stable order.
export function naturalCompare(a: string, b: string): number {
  let i = 0
  let j = 0
  while (i < a.length && j < b.length) {
    if (isDigit(a.charCodeAt(i)) && isDigit(b.charCodeAt(j))) {
      let ie = i
      while (ie < a.length && isDigit(a.charCodeAt(ie))) ie++
      let je = j
      while (je < b.length && isDigit(b.charCodeAt(je))) je++
      const ra = a.slice(i, ie).replace(/^0+/, '') || '0'
      const rb = b.slice(j, je).replace(/^0+/, '') || '0'
      if (ra.length !== rb.length) return ra.length - rb.length
      if (ra !== rb) return ra < rb ? -1 : 1
      i = ie
      j = je
      continue
    }
    const ca = a[i].toLowerCase()
    const cb = b[j].toLowerCase()
    if (ca !== cb) return ca < cb ? -1 : 1
    i++
    j++
  }
  const restA = a.length - i
  const restB = b.length - j
  if (restA !== restB) return restA - restB
  if (a === b) return 0
  return a < b ? -1 : 1
}

const num = (value: number | null | undefined) => (typeof value === 'number' && Number.isFinite(value) ? value : 0)

function compareWith(order: string): (a: TreeNode, b: TreeNode) => number {
  const byField = (field: 'mtimeMs' | 'size', sign: 1 | -1) => (a: TreeNode, b: TreeNode) =>
    sign * (num(a[field]) - num(b[field])) || naturalCompare(a.name, b.name)
  const within =
    order === 'name-desc'
      ? (a: TreeNode, b: TreeNode) => naturalCompare(b.name, a.name)
      : order === 'mtime-desc'
        ? byField('mtimeMs', -1)
        : order === 'mtime-asc'
          ? byField('mtimeMs', 1)
          : order === 'size-desc'
            ? byField('size', -1)
            : order === 'size-asc'
              ? byField('size', 1)
              : (a: TreeNode, b: TreeNode) => naturalCompare(a.name, b.name)
  return (a, b) => {
    if (a.kind !== b.kind) return a.kind === 'dir' ? -1 : 1
    return within(a, b)
  }
}

// Sorts every children array of the tree in place; an unknown order sorts by name.
export function sortTree(node: TreeNode, order: string): void {
  const compare = compareWith(order)
  const stack: TreeNode[] = [node]
  while (stack.length > 0) {
    const current = stack.pop()!
    if (!current.children) continue
    current.children.sort(compare)
    for (const child of current.children) if (child.kind === 'dir') stack.push(child)
  }
}
