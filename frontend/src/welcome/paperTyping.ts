// The paper preview types its excerpt in, 2 characters every 36 ms while the page is visible.
// A text that overflows the paper fades after typing, is cleared and typed again; one that fits
// stays. With reduced motion, or a paper without height, the whole text shows at once.
import { onBeforeUnmount, ref, watch, type Ref } from 'vue'

const STEP_CHARS = 2
const STEP_MS = 36
const HOLD_MS = 1800
const FADE_MS = 240

export function usePaperTyping(text: Ref<string>, paper: Ref<HTMLElement | null>) {
  const shown = ref('')
  const typing = ref(false)
  const fading = ref(false)
  let tick: ReturnType<typeof setInterval> | undefined
  let pause: ReturnType<typeof setTimeout> | undefined

  const reduced = () => !!window.matchMedia?.('(prefers-reduced-motion: reduce)').matches

  function stop(): void {
    clearInterval(tick)
    clearTimeout(pause)
    tick = undefined
    typing.value = false
  }

  // The lines grow past the paper when the text does not fit (the overflow is above its top).
  function overflows(): boolean {
    const el = paper.value
    const lines = el?.firstElementChild as HTMLElement | null | undefined
    return !!el && !!lines && lines.offsetHeight > el.clientHeight + 1
  }

  function start(): void {
    stop()
    fading.value = false
    const full = Array.from(text.value)
    if (full.length === 0 || reduced() || !paper.value || paper.value.clientHeight === 0) {
      shown.value = text.value
      return
    }
    let count = 0
    shown.value = ''
    typing.value = true
    tick = setInterval(() => {
      if (document.visibilityState === 'hidden') return
      count = Math.min(full.length, count + STEP_CHARS)
      shown.value = full.slice(0, count).join('')
      if (count < full.length) return
      stop()
      if (!overflows()) return
      pause = setTimeout(() => {
        fading.value = true
        pause = setTimeout(start, FADE_MS)
      }, HOLD_MS)
    }, STEP_MS)
  }

  // A text that fitted may overflow after the desk got smaller (and the other way round).
  let remeasure: ReturnType<typeof setTimeout> | undefined
  function heightChanged(): void {
    clearTimeout(remeasure)
    remeasure = setTimeout(() => {
      if (!typing.value && shown.value === text.value && overflows()) start()
    }, 300)
  }

  watch(text, start)
  onBeforeUnmount(() => {
    stop()
    clearTimeout(remeasure)
  })
  return { shown, typing, fading, start, heightChanged }
}
