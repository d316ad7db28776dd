import { nextTask } from '@/lib/nextTask'

// How a long build on the page's thread shares it: in slices, the page given a turn between them.
// When the builder gives the page back: `due` says a slice is used up, `pause` waits for the page.
export interface Pace {
  due(): boolean
  pause(): Promise<void>
}

// Slices of 25 ms: a long document's build leaves the page free to paint and take input, also
// when other tasks of the export (pictures, formulas) run just before a slice.
export function pageSlices(): Pace {
  let began = performance.now()
  return {
    due: () => performance.now() - began >= 25,
    pause: async () => {
      await nextTask()
      began = performance.now()
    },
  }
}
