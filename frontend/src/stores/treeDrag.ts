// A drag in the file tree, shared by every row: the path being dragged and the folder the
// pointer would drop on.
import { defineStore } from 'pinia'
import { ref } from 'vue'

export const useTreeDragStore = defineStore('treeDrag', () => {
  const src = ref<string | null>(null)
  const over = ref<string | null>(null)
  return { src, over }
})
