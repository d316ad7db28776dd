// The open workspace folder, its tree as the host listed it, and the tree's view state (open
// folders, selection). Every change of the disk goes through the host's commands.
import { defineStore } from 'pinia'
import { computed, onScopeDispose, ref, shallowRef, watch } from 'vue'
import {
  allowAssetDir,
  createEntry as createEntryOnDisk,
  deleteEntry as deleteEntryOnDisk,
  listWorkspaceTree,
  moveEntry as moveEntryOnDisk,
  onHostWrite,
  renameEntry as renameEntryOnDisk,
  toIpcError,
  warmSearchCache,
} from '@/native'
import type { EntryKind, TreeNode } from '@/lib/hostTypes'
import { useI18n } from '@/i18n'
import { isPathInside, lastSegment, parentPath, remapPath, separatorOf, withLastSegment } from '@/lib/paths'
import { sortTree } from '@/lib/treeSort'
import { folderPaths } from '@/lib/treeView'
import { useSettingsStore } from './settings'
import { useTabsStore } from './tabs'
import { useToastsStore } from './toasts'

export const MAX_RECENT_WORKSPACES = 10
const WARM_IDLE_TIMEOUT_MS = 10_000
const WARM_FALLBACK_DELAY_MS = 4_000
// Writes of the program into the workspace (a picture per stored image, say) come in runs: the
// tree is listed again once the run is over.
const WRITE_REFRESH_DELAY_MS = 150

// The workspace's name: its path's last segment ("/" for the system root).
export function rootNameOf(path: string | null): string {
  return path ? lastSegment(path) : ''
}

// The search cache is warmed when the page is idle; its result does not matter.
function warmWhenIdle(root: string): void {
  const warm = () => void warmSearchCache(root).catch(() => {})
  if (typeof window.requestIdleCallback === 'function') window.requestIdleCallback(warm, { timeout: WARM_IDLE_TIMEOUT_MS })
  else setTimeout(warm, WARM_FALLBACK_DELAY_MS)
}

const sameList = (a: readonly string[], b: readonly string[]) => a.length === b.length && a.every((p, i) => p === b[i])

export const useWorkspaceStore = defineStore('workspace', () => {
  const root = ref<string | null>(null)
  // The tree is kept whole and raw (no deep reactivity); `treeVersion` moves whenever its rows
  // change order in place, so the rows that read it re-render.
  const tree = shallowRef<TreeNode | null>(null)
  const treeVersion = ref(0)
  const expanded = shallowRef<ReadonlySet<string>>(new Set())
  const selectedPath = ref<string | null>(null)
  const loading = ref(false)

  const rootName = computed(() => rootNameOf(root.value))
  const settings = useSettingsStore()

  function setTree(node: TreeNode): void {
    sortTree(node, settings.settings.fileTreeSort)
    tree.value = node
    treeVersion.value++
  }

  watch(
    () => settings.settings.fileTreeSort,
    (order) => {
      if (!tree.value) return
      sortTree(tree.value, order)
      treeVersion.value++
    },
  )

  async function openWorkspace(path: string): Promise<void> {
    loading.value = true
    try {
      await allowAssetDir(path)
      const listed = await listWorkspaceTree(path)
      setTree(listed)
      root.value = path
      expanded.value = new Set([path])
      const before = settings.settings.recentWorkspaces
      const recent = [path, ...before.filter((p) => p !== path)].slice(0, MAX_RECENT_WORKSPACES)
      if (settings.settings.lastWorkspace !== path || !sameList(recent, before)) {
        settings.update({ lastWorkspace: path, recentWorkspaces: recent })
      }
      warmWhenIdle(path)
    } finally {
      loading.value = false
    }
  }

  function closeWorkspace(): void {
    root.value = null
    tree.value = null
    selectedPath.value = null
    expanded.value = new Set()
    settings.update({ lastWorkspace: null, recentWorkspaces: [] })
  }

  async function refresh(): Promise<void> {
    if (!root.value) return
    setTree(await listWorkspaceTree(root.value))
  }

  // Files the program writes into the workspace show up in the tree.
  let writeRefresh: ReturnType<typeof setTimeout> | undefined
  const stopWatchingWrites = onHostWrite((path) => {
    if (!root.value || !isPathInside(root.value, path)) return
    clearTimeout(writeRefresh)
    writeRefresh = setTimeout(() => void refresh().catch(() => {}), WRITE_REFRESH_DELAY_MS)
  })
  onScopeDispose(() => {
    stopWatchingWrites()
    clearTimeout(writeRefresh)
  })

  function withExpanded(change: (next: Set<string>) => void): void {
    const next = new Set(expanded.value)
    change(next)
    expanded.value = next
  }

  function toggleExpand(path: string): void {
    withExpanded((next) => (next.has(path) ? next.delete(path) : next.add(path)))
  }

  function expandDir(path: string): void {
    if (!expanded.value.has(path)) withExpanded((next) => next.add(path))
  }

  function expandMany(paths: Iterable<string>): void {
    withExpanded((next) => {
      for (const path of paths) next.add(path)
    })
  }

  function collapseAll(): void {
    expanded.value = root.value ? new Set([root.value]) : new Set()
  }

  function expandAll(): void {
    if (tree.value) expanded.value = new Set(folderPaths(tree.value))
  }

  // Opens every folder between the root and `path` (whole path components), not `path` itself.
  function expandTo(path: string): void {
    const top = root.value
    if (!top || !isPathInside(top, path)) return
    withExpanded((next) => {
      let current = path
      while (current !== top) {
        const parent = parentPath(current)
        if (!parent || parent === current || !isPathInside(top, parent)) break
        next.add(parent)
        current = parent
      }
      next.add(top)
    })
  }

  function select(path: string | null): void {
    selectedPath.value = path
  }

  async function createEntry(parent: string, name: string, kind: EntryKind): Promise<TreeNode> {
    const node = await createEntryOnDisk(parent, name, kind)
    await refresh()
    expandDir(parent)
    return node
  }

  // Open tabs, the selection and the open folders follow an entry that moved; the refresh after
  // it may fail without undoing the move.
  async function followMove(oldPath: string, newPath: string, refreshFailedKey: string): Promise<void> {
    await useTabsStore().retabPath(oldPath, newPath)
    useSettingsStore().remapRecentFiles(oldPath, newPath)
    const sep = separatorOf(oldPath)
    if (selectedPath.value) selectedPath.value = remapPath(selectedPath.value, oldPath, newPath, sep)
    expanded.value = new Set([...expanded.value].map((p) => remapPath(p, oldPath, newPath, sep)))
    try {
      await refresh()
    } catch (error) {
      const { t } = useI18n()
      useToastsStore().showToast(t(refreshFailedKey, { msg: toIpcError(error).message }), 'error')
    }
  }

  async function renameEntry(path: string, newName: string): Promise<void> {
    await renameEntryOnDisk(path, newName)
    await followMove(path, withLastSegment(path, newName), 'filetree.renamedRefreshFailed')
  }

  async function deleteEntry(path: string): Promise<void> {
    await deleteEntryOnDisk(path)
    await refresh()
  }

  async function moveEntry(path: string, targetDir: string): Promise<TreeNode> {
    const node = await moveEntryOnDisk(path, targetDir)
    expandDir(targetDir)
    await followMove(path, node.path, 'filetree.movedRefreshFailed')
    return node
  }

  return {
    root,
    tree,
    treeVersion,
    expanded,
    selectedPath,
    loading,
    rootName,
    openWorkspace,
    closeWorkspace,
    refresh,
    toggleExpand,
    expandDir,
    expandMany,
    collapseAll,
    expandAll,
    expandTo,
    select,
    createEntry,
    renameEntry,
    deleteEntry,
    moveEntry,
  }
})
