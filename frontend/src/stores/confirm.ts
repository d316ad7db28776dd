// Questions asked with the confirmation dialog from code: one on screen at a time, later ones
// wait their turn. Each answers true for confirm and false for cancel.
import { defineStore } from 'pinia'
import { computed, ref } from 'vue'

export interface ConfirmQuestion {
  title: string
  message: string
  danger?: boolean
  confirmText?: string
  cancelText?: string
}

interface Pending extends ConfirmQuestion {
  answer: (confirmed: boolean) => void
}

export const useConfirmStore = defineStore('confirm', () => {
  const queue = ref<Pending[]>([])
  const current = computed<ConfirmQuestion | null>(() => queue.value[0] ?? null)

  function ask(question: ConfirmQuestion): Promise<boolean> {
    return new Promise((resolve) => queue.value.push({ ...question, answer: resolve }))
  }

  function answer(confirmed: boolean): void {
    const first = queue.value.shift()
    first?.answer(confirmed)
  }

  return { current, ask, answer }
})
