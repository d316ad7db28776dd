// A yes/no question in the main screen's confirmation dialog, asked with one awaited call. A new
// question answers a pending one with no.
import { defineStore } from 'pinia'
import { computed, ref } from 'vue'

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

  // The dialog's props: shown while a question waits, with its texts.
  const dialogProps = computed(() => ({
    visible: question.value !== null,
    title: question.value?.title ?? '',
    message: question.value?.message ?? '',
    confirmText: question.value?.confirmText ?? '',
    cancelText: question.value?.cancelText ?? '',
    danger: question.value?.danger ?? false,
  }))

  return { question, dialogProps, ask, confirm: () => settle(true), cancel: () => settle(false) }
})
