// The toast queue: short notices at the bottom right, at most three, identical ones merged with a count.
import { defineStore } from 'pinia'
import { ref } from 'vue'

export type ToastKind = 'info' | 'success' | 'error'

export interface ToastItem {
  id: number
  seq: number
  text: string
  kind: string
  count: number
  // Toasts of one running change (the font size while keys are pressed) share a key: a new one
  // replaces the shown one instead of piling up.
  key?: string
}

const MAX_TOASTS = 3

function toastDuration(kind: string): number {
  if (kind === 'error') return 5000
  if (kind === 'success') return 2000
  return 2600
}

export const useToastsStore = defineStore('toasts', () => {
  const items = ref<ToastItem[]>([])
  const timers = new Map<number, ReturnType<typeof setTimeout>>()
  let nextId = 1
  let nextSeq = 1

  function removeAt(index: number): void {
    const [item] = items.value.splice(index, 1)
    clearTimeout(timers.get(item.id))
    timers.delete(item.id)
  }

  function startTimer(item: ToastItem): void {
    clearTimeout(timers.get(item.id))
    const id = item.id
    timers.set(
      id,
      setTimeout(() => {
        const index = items.value.findIndex((i) => i.id === id)
        if (index >= 0) removeAt(index)
      }, toastDuration(item.kind)),
    )
  }

  // A request with the same text and kind as a toast on screen restarts that toast and counts it.
  function showToast(text: string, kind: ToastKind | string = 'info', key?: string): void {
    const seq = nextSeq++
    const keyed = key === undefined ? undefined : items.value.find((i) => i.key === key)
    if (keyed) {
      Object.assign(keyed, { text, kind, seq, count: 1 })
      startTimer(keyed)
      return
    }
    const same = items.value.find((i) => i.text === text && i.kind === kind && i.key === key)
    if (same) {
      same.count += 1
      same.seq = seq
      startTimer(same)
      return
    }
    items.value.push({ id: nextId++, seq, text, kind, count: 1, ...(key === undefined ? {} : { key }) })
    startTimer(items.value[items.value.length - 1])
    while (items.value.length > MAX_TOASTS) removeAt(0)
  }

  function dismiss(seq: number): void {
    const index = items.value.findIndex((i) => i.seq === seq)
    if (index >= 0) removeAt(index)
  }

  function clear(): void {
    while (items.value.length) removeAt(0)
  }

  return { items, showToast, dismiss, clear }
})
