// The `tip` directive: the tooltip text goes into `data-tip`, which FloatTip shows. An element
// without visible text or an accessible label gets the text as its label too.
import type { Directive } from 'vue'

function apply(el: HTMLElement, text: unknown): void {
  const value = typeof text === 'string' ? text : ''
  if (!value) {
    el.removeAttribute('data-tip')
    return
  }
  el.setAttribute('data-tip', value)
  const labelledByUs = el.dataset.tipLabel === '1'
  const hasLabel = el.hasAttribute('aria-label') || el.hasAttribute('aria-labelledby')
  if (labelledByUs || (!hasLabel && !(el.textContent ?? '').trim())) {
    el.setAttribute('aria-label', value)
    el.dataset.tipLabel = '1'
  }
}

export const vTip: Directive<HTMLElement, string | null | undefined> = {
  mounted: (el, binding) => apply(el, binding.value),
  updated: (el, binding) => {
    if (binding.value !== binding.oldValue) apply(el, binding.value)
  },
}
