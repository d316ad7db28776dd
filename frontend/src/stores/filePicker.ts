// Lets any part of the page ask for a path through the main screen's own picker with one awaited
// call. At most one request is pending: a new one answers the previous one with null (cancel).
import { defineStore } from 'pinia'
import { ref } from 'vue'

export type PickerMode = 'open' | 'file' | 'save' | 'create'

export interface PickerRequest {
  mode: PickerMode
  title: string
  initialPath?: string
  defaultName?: string
  ext?: string
  exts?: string[]
}

export const useFilePickerStore = defineStore('filePicker', () => {
  const visible = ref(false)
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

  return { visible, request, open, close }
})
