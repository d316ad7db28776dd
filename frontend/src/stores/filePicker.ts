// Lets any part of the page ask for a path through the main screen's own picker with one awaited
// call. At most one request is pending: a new one answers the previous one with null (cancel).
import { defineStore } from 'pinia'
import { computed, ref } from 'vue'

export type PickerMode = 'open' | 'file' | 'save' | 'create'

export interface PickerRequest {
  mode: PickerMode
  title: string
  initialPath?: string
  defaultName?: string
  ext?: string
  exts?: string[]
  // Create mode: makes the folder and answers its path, or null to keep the picker open.
  create?: (parent: string, name: string) => Promise<string | null>
}

export const useFilePickerStore = defineStore('filePicker', () => {
  const visible = ref(false)
  const busy = ref(false)
  const request = ref<PickerRequest>({ mode: 'file', title: '' })
  let resolvePending: ((path: string | null) => void) | null = null

  function settle(result: string | null): void {
    const resolve = resolvePending
    resolvePending = null
    resolve?.(result)
  }

  function open(next: PickerRequest): Promise<string | null> {
    settle(null)
    request.value = next
    visible.value = true
    return new Promise((resolve) => (resolvePending = resolve))
  }

  function close(result: string | null): void {
    visible.value = false
    settle(result)
  }

  // The picker's confirm in create mode: busy while the folder is made, closed with its path.
  async function create(parent: string, name: string): Promise<void> {
    const make = request.value.create
    if (!make || busy.value) return
    busy.value = true
    try {
      const made = await make(parent, name)
      if (made) close(made)
    } finally {
      busy.value = false
    }
  }

  // The picker's props: the request's fields it shows (never its create function) and its state.
  const dialogProps = computed(() => {
    const { mode, title, initialPath, defaultName, ext, exts } = request.value
    return { visible: visible.value, busy: busy.value, mode, title, initialPath, defaultName, ext, exts }
  })

  return { visible, busy, request, dialogProps, open, close, create }
})
