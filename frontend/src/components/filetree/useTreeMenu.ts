// The entries of the tree's context menu and what they do: open, reveal, copy the path, create,
// rename and delete (the last three through the tree's dialog).
import { computed, type Ref } from 'vue'
import { useI18n } from '@/i18n'
import { copyText } from '@/lib/clipboard'
import { fileCategory } from '@/lib/fileCategory'
import type { EntryKind, TreeNode } from '@/lib/hostTypes'
import { parentPath, separatorOf } from '@/lib/paths'
import { modAltCombo, modKeyCombo, modShiftCombo, shiftKeyCombo } from '@/lib/platform'
import { relativeToRoot } from '@/lib/treeView'
import { openInSystem, revealInExplorer, toIpcError } from '@/native'
import { useToastsStore } from '@/stores/toasts'
import { useWorkspaceStore } from '@/stores/workspace'
import { MENU_SEP, type MenuAction, type MenuItem } from '@/ui/menuItem'
import { openTreeFile } from '@/workbench/openFlow'

export type TreeMenuItem = MenuAction<() => void>

export interface TreeMenuActions {
  refresh: () => void
  askCreate: (folder: string, kind: EntryKind) => void
  askRename: (node: TreeNode) => void
  askDelete: (node: TreeNode) => void
}

// `target` is the row the menu was opened on, null for the panel (the workspace root).
export function useTreeMenu(target: Ref<TreeNode | null>, actions: TreeMenuActions) {
  const { t } = useI18n()
  const ws = useWorkspaceStore()
  const toast = (text: string, kind: 'info' | 'success' | 'error') => useToastsStore().showToast(text, kind)
  const errorText = (error: unknown) => toIpcError(error).message
  const isRoot = (node: TreeNode | null) => !!node && node.path === ws.root

  // The folder a new entry goes into: a folder itself, a file's folder, or the root.
  function createFolderFor(node: TreeNode | null): string {
    if (!node) return ws.root ?? ''
    return node.kind === 'dir' ? node.path : parentPath(node.path)
  }

  async function copyPath(node: TreeNode | null): Promise<void> {
    const path = node?.path ?? ws.root
    if (!path) return
    if (await copyText(path)) toast(t('filetree.ctxCopiedPath'), 'success')
    else toast(t('filetree.ctxCopyFailed'), 'error')
  }
  async function copyRelPath(node: TreeNode | null): Promise<void> {
    const root = ws.root
    if (!node || !root || node.path === root) return
    if (await copyText(relativeToRoot(root, node.path, separatorOf(root)))) toast(t('filetree.ctxCopiedRelPath'), 'success')
    else toast(t('filetree.ctxCopyFailed'), 'error')
  }
  function reveal(node: TreeNode | null): void {
    const path = node?.path ?? ws.root
    if (path) revealInExplorer(path).catch((error) => toast(errorText(error), 'error'))
  }
  function openWithSystem(node: TreeNode): void {
    openInSystem(node.path).catch((error) => toast(errorText(error), 'error'))
  }
  const editable = (node: TreeNode) => ['md', 'text', 'code'].includes(fileCategory(node.name))


  // An entry of the tree menu: its id is its label's key.
  function entry(key: string, action: () => void, extra: Partial<TreeMenuItem> = {}): TreeMenuItem {
    return { kind: 'item', id: key, label: t(`filetree.${key}`), action, ...extra }
  }

  const ctxItems = computed<MenuItem[]>(() => {
    const node = target.value
    const sep = MENU_SEP
    if (node && node.kind === 'file') {
      return [
        entry('ctxOpen', () => void openTreeFile(node.path, 'dbl'), { shortcut: 'Enter' }),
        ...(editable(node) ? [entry('ctxOpenInEditor', () => void openTreeFile(node.path, 'edit'), { shortcut: `${modKeyCombo}Enter` })] : []),
        entry('ctxOpenWithSystem', () => openWithSystem(node), { shortcut: `${shiftKeyCombo}Enter` }),
        sep,
        entry('ctxReveal', () => reveal(node), { shortcut: `${modShiftCombo}R` }),
        sep,
        entry('ctxCopyPath', () => void copyPath(node), { shortcut: `${modKeyCombo}C` }),
        entry('ctxCopyRelPath', () => void copyRelPath(node), { shortcut: `${modAltCombo}C` }),
        sep,
        entry('ctxRename', () => actions.askRename(node), { shortcut: 'F2' }),
        entry('ctxDelete', () => actions.askDelete(node), { shortcut: 'Delete', danger: true }),
      ]
    }
    const folder = createFolderFor(node)
    const entries: MenuItem[] = [entry('newFile', () => actions.askCreate(folder, 'file')), entry('newDir', () => actions.askCreate(folder, 'dir')), sep]
    if (node && !isRoot(node)) {
      const open = ws.expanded.has(node.path)
      entries.push(entry(open ? 'ctxCollapse' : 'ctxExpand', () => ws.toggleExpand(node.path), { shortcut: 'Enter' }))
    }
    entries.push(
      entry('refresh', actions.refresh, { shortcut: `${modKeyCombo}R` }),
      entry('ctxReveal', () => reveal(node), { shortcut: `${modShiftCombo}R` }),
      sep,
      entry('ctxCopyPath', () => void copyPath(node), { shortcut: `${modKeyCombo}C` }),
    )
    if (node && !isRoot(node)) entries.push(entry('ctxCopyRelPath', () => void copyRelPath(node), { shortcut: `${modAltCombo}C` }))
    if (node) {
      entries.push(
        sep,
        entry('ctxRename', () => actions.askRename(node), { shortcut: 'F2', disabled: isRoot(node) }),
        entry('ctxDelete', () => actions.askDelete(node), { shortcut: 'Delete', danger: true, disabled: isRoot(node) }),
      )
    }
    return entries
  })

  return { ctxItems, copyPath, copyRelPath, reveal, openWithSystem }
}
