// The caret's line and column for the status bar, reported without adding to a key's frame: while
// the text changes, once the changes pause; a move of the caret alone (a click, an arrow key) in
// the task after the next frame, the moves before it being one report.
import { makeAfterNextFrame, makeDebounced } from '@/lib/debounce'

export const CARET_PAUSE_MS = 150

export interface CaretReport {
  // The text changed (the caret moved with it).
  typed(): void
  // The caret moved; while the text changes it is reported with the changes.
  moved(): void
  cancel(): void
}

export function makeCaretReport(report: () => void): CaretReport {
  let typing = false
  const afterPause = makeDebounced(() => {
    typing = false
    report()
  }, CARET_PAUSE_MS)
  const afterFrame = makeAfterNextFrame(report)
  return {
    typed() {
      typing = true
      afterFrame.cancel()
      afterPause()
    },
    moved() {
      if (!typing) afterFrame()
    },
    cancel() {
      typing = false
      afterPause.cancel()
      afterFrame.cancel()
    },
  }
}
