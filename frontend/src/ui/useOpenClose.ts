// The open/close watch of a dialog or panel shown by a `visible` flag: `opened` runs each time it
// turns true (at once when it starts true), `closed` when it turns false after being true and when
// the owner goes away while it is open.
import { onBeforeUnmount, watch } from 'vue'

export function useOpenClose(visible: () => boolean, opened: () => void, closed?: () => void): void {
  watch(
    visible,
    (now, was) => {
      if (now) opened()
      else if (was) closed?.()
    },
    { immediate: true },
  )
  onBeforeUnmount(() => {
    if (visible()) closed?.()
  })
}
