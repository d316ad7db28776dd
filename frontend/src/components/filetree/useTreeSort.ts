// The order of the tree's rows as the head shows and the sort menu chooses it (a stored order
// this page does not know counts as by name).
import { computed } from 'vue'
import { TREE_SORTS, type TreeSort } from '@/lib/treeSort'
import { useSettingsStore } from '@/stores/settings'

export const SORT_LABELS: Record<TreeSort, string> = {
  'name-asc': 'filetree.sortNameAsc',
  'name-desc': 'filetree.sortNameDesc',
  'mtime-desc': 'filetree.sortMtimeDesc',
  'mtime-asc': 'filetree.sortMtimeAsc',
  'size-desc': 'filetree.sortSizeDesc',
  'size-asc': 'filetree.sortSizeAsc',
}

export function useTreeSort() {
  const settings = useSettingsStore()
  const currentSort = computed<TreeSort>(() =>
    (TREE_SORTS as readonly string[]).includes(settings.settings.fileTreeSort) ? (settings.settings.fileTreeSort as TreeSort) : 'name-asc',
  )
  const setSort = (order: TreeSort) => settings.update({ fileTreeSort: order })
  return { currentSort, setSort }
}
