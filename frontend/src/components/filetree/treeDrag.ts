// Where a dragged tree entry may drop: a folder that is not the entry itself, not its current
// parent and, for a folder, not inside it; the root when the entry is not already directly in it.
import type { TreeNode } from '@/lib/hostTypes'
import { isPathInside, parentPath } from '@/lib/paths'

export function folderDropTarget(src: Pick<TreeNode, 'path' | 'kind'>, folder: string): string | null {
  if (folder === src.path || folder === parentPath(src.path)) return null
  if (src.kind === 'dir' && isPathInside(src.path, folder)) return null
  return folder
}

export function rootDropTarget(src: Pick<TreeNode, 'path'>, root: string | null): string | null {
  if (!root || parentPath(src.path) === root) return null
  return root
}
