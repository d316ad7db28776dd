// The tree's filter: whether its field is shown, its text, and the forest it leaves (matches
// with their folders, which it opens).
import { computed, nextTick, ref, watch } from 'vue'
import type { TreeNode } from '@/lib/hostTypes'
import { filterForest, folderPaths } from '@/lib/treeView'
import { useWorkspaceStore } from '@/stores/workspace'

// `focusField` focuses the filter's field once it is on the page.
export function useTreeFilter(focusField: () => void) {
  const ws = useWorkspaceStore()
  const filterShown = ref(false)
  const filterText = ref('')
  const filterActive = computed(() => filterShown.value && filterText.value.trim() !== '')
  // A new array whenever the tree was re-sorted in place, so the rows follow.
  const forest = computed<TreeNode[]>(() => {
    void ws.treeVersion
    const children = ws.tree?.children ?? []
    return filterActive.value ? filterForest(children, filterText.value) : [...children]
  })
  watch(forest, (kept) => {
    if (!filterActive.value) return
    ws.expandMany(kept.flatMap(folderPaths))
  })

  async function showFilter(): Promise<void> {
    filterShown.value = true
    await nextTick()
    focusField()
  }
  function hideFilter(): void {
    filterShown.value = false
    filterText.value = ''
  }
  function toggleFilter(): void {
    if (filterShown.value) hideFilter()
    else void showFilter()
  }

  return { filterShown, filterText, filterActive, forest, showFilter, hideFilter, toggleFilter }
}
