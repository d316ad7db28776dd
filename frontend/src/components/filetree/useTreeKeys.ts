// The tree's keys, taken on the window while the tree is the active part of the page: the arrows
// walk and open the rows, Enter opens, Delete asks, the command keys copy, reveal and refresh;
// Escape first closes an open menu of the tree.
import { computed, onBeforeUnmount, onMounted, type Ref } from 'vue'
import type { TreeNode } from '@/lib/hostTypes'
import type { TreeRow } from '@/lib/treeView'
import { useWorkspaceStore } from '@/stores/workspace'
import { openTreeFile } from '@/workbench/openFlow'

export interface TreeKeyOptions {
  rows: Ref<TreeRow[]>
  // The tree takes keys after the last pointer-down in the document landed inside it.
  active: Ref<boolean>
  menuOpen: () => boolean
  closeMenus: () => void
  dialogOpen: () => boolean
  // The filter's field, whose keys the tree takes as well.
  isFilterField: (el: Element) => boolean
  openWithSystem: (node: TreeNode) => void
  copyPath: (node: TreeNode | null) => Promise<void>
  copyRelPath: (node: TreeNode | null) => Promise<void>
  reveal: (node: TreeNode | null) => void
  refresh: () => Promise<void>
  askDelete: (node: TreeNode) => void
}

const BLOCKERS = '.mask, .tv-dialog-mask, [data-tv-mask], [data-tv-search-panel]'

export function useTreeKeys(options: TreeKeyOptions) {
  const ws = useWorkspaceStore()
  const { rows, active } = options
  const selectedRow = computed(() => rows.value.find((r) => r.node.path === ws.selectedPath)?.node ?? null)

  function moveSelection(step: 1 | -1): void {
    const list = rows.value
    if (list.length === 0) return
    const at = selectedRow.value ? list.findIndex((r) => r.node === selectedRow.value) : -1
    const next = at < 0 ? (step > 0 ? 0 : list.length - 1) : Math.min(list.length - 1, Math.max(0, at + step))
    ws.select(list[next].node.path)
  }

  // Right opens a closed folder, else steps into its first child; Left closes an open folder,
  // else steps out to the parent folder (the tree pattern of desktop file managers).
  function stepAcross(step: 1 | -1): void {
    const list = rows.value
    const at = selectedRow.value ? list.findIndex((r) => r.node === selectedRow.value) : -1
    if (at < 0) return moveSelection(step)
    const { node, depth } = list[at]
    const open = node.kind === 'dir' && ws.expanded.has(node.path)
    if (step > 0) {
      if (node.kind !== 'dir') return
      if (!open) ws.toggleExpand(node.path)
      else if (list[at + 1]?.depth === depth + 1) ws.select(list[at + 1].node.path)
      return
    }
    if (open) return ws.toggleExpand(node.path)
    for (let i = at - 1; i >= 0; i--) if (list[i].depth === depth - 1) return ws.select(list[i].node.path)
  }

  function keysApply(event: KeyboardEvent): boolean {
    if (!active.value || !ws.root || event.isComposing) return false
    if (options.menuOpen() || options.dialogOpen()) return false
    if (document.querySelector(BLOCKERS)) return false
    if (document.activeElement?.closest('.cm-editor')) return false
    const target = event.target instanceof Element ? event.target : null
    if (target?.closest('button')) return false
    if (target && !options.isFilterField(target) && target.closest('input, textarea, select, [contenteditable]:not([contenteditable="false"])')) {
      return false
    }
    return true
  }

  function onKey(event: KeyboardEvent): void {
    if (event.key === 'Escape' && options.menuOpen()) {
      options.closeMenus()
      return
    }
    if (!keysApply(event)) return
    const node = selectedRow.value
    const command = event.ctrlKey || event.metaKey
    const key = event.key.toLowerCase()
    let handled = true
    if (command) {
      if (key === 'enter' && !event.shiftKey && !event.altKey) {
        if (node?.kind === 'file') void openTreeFile(node.path, 'edit')
      } else if (event.code === 'KeyC' && event.altKey && !event.shiftKey) void options.copyRelPath(node)
      else if (event.code === 'KeyC' && !event.altKey && !event.shiftKey) void options.copyPath(node)
      else if (event.code === 'KeyR' && event.shiftKey && !event.altKey) options.reveal(node)
      else if (event.code === 'KeyR' && !event.altKey) void options.refresh()
      else handled = false
    } else if (event.altKey) {
      handled = false
    } else if (key === 'enter' && event.shiftKey) {
      if (node) options.openWithSystem(node)
    } else if (event.key === 'Delete' && !event.shiftKey) {
      if (node) options.askDelete(node)
    } else if (event.key === 'ArrowDown' && !event.shiftKey) moveSelection(1)
    else if (event.key === 'ArrowUp' && !event.shiftKey) moveSelection(-1)
    else if (event.key === 'ArrowRight' && !event.shiftKey) stepAcross(1)
    else if (event.key === 'ArrowLeft' && !event.shiftKey) stepAcross(-1)
    else if (key === 'enter') {
      if (node?.kind === 'dir') ws.toggleExpand(node.path)
      else if (node) void openTreeFile(node.path, 'dbl')
    } else handled = false
    if (handled) event.preventDefault()
  }

  onMounted(() => window.addEventListener('keydown', onKey))
  onBeforeUnmount(() => window.removeEventListener('keydown', onKey))
}
