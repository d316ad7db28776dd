// A yes/no question in the main screen's confirmation dialog, asked with one awaited call. A new
// question answers a pending one with no.
import { defineStore } from 'pinia'
import { ref } from 'vue'

export interface ConfirmQuestion {
  title: string
  message: string
  confirmText: string
  cancelText: string
  danger?: boolean
}

export const useConfirmStore = defineStore('confirm', () => {
  const question = ref<ConfirmQuestion | null>(null)
  let answer: ((yes: boolean) => void) | null = null

  function settle(yes: boolean): void {
    const resolve = answer
    answer = null
    question.value = null
    resolve?.(yes)
  }

  function ask(next: ConfirmQuestion): Promise<boolean> {
    settle(false)
    question.value = next
    return new Promise((resolve) => (answer = resolve))
  }

  return { question, ask, confirm: () => settle(true), cancel: () => settle(false) }
})
