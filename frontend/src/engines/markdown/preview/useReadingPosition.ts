// The reading position across a switch between the source and the reading view: the block the
// user was reading is brought into view on the other side, retried while the new view still
// renders, and again when pictures load; a scroll by the user since the switch wins.
import { nextTick, type Ref } from 'vue'
import type { EditorView } from '@codemirror/view'
import { applyToRendered, applyToSource, sourceDrift, type ScrollAnchor } from './anchors'

const USER_SCROLL_GUARD = 1500

export interface ReadingPositionHost {
  readScroll: Ref<HTMLElement | undefined>
  view(): EditorView | undefined
  previewPane(): HTMLElement | null
  docPath(): string | null
  split(): boolean
  reading(): boolean
}

export function useReadingPosition(host: ReadingPositionHost) {
  let switchAt = 0
  let userScrollAt = 0
  let keptAnchor: ScrollAnchor | null = null
  let reapplyLeft = 0
  let reapplyTimer = 0

  const userScrolled = () => userScrollAt > switchAt && performance.now() - userScrollAt < USER_SCROLL_GUARD
  const markUserScroll = () => (userScrollAt = performance.now())

  function retry(step: () => boolean, every: number, times: number): void {
    if (userScrolled()) return
    if (step() || times <= 1) return
    window.setTimeout(() => retry(step, every, times - 1), every)
  }

  // A mode switch starts: what was kept for the previous view no longer counts.
  function switched(): void {
    switchAt = performance.now()
    keptAnchor = null
  }

  // A jump wins over a reading position still being restored.
  function jumped(): void {
    keptAnchor = null
    markUserScroll()
  }

  // The reading view changed height (a rendering, a picture): the kept position is put back.
  function scheduleReapply(): void {
    if (!keptAnchor || reapplyLeft <= 0 || !host.reading()) return
    clearTimeout(reapplyTimer)
    reapplyTimer = window.setTimeout(() => {
      const s = host.readScroll.value
      if (!keptAnchor || !s || userScrolled() || keptAnchor.doc !== host.docPath()) return
      reapplyLeft--
      applyToRendered(s, keptAnchor)
    }, 300)
  }

  function restoreInReading(anchor: ScrollAnchor): void {
    retry(
      () => {
        const s = host.readScroll.value
        if (!s || anchor.doc !== host.docPath() || !applyToRendered(s, anchor)) return false
        keptAnchor = anchor
        reapplyLeft = 3
        return true
      },
      120,
      25,
    )
  }

  function restoreInSource(anchor: ScrollAnchor): void {
    let tries = 10
    const attempt = () => {
      const v = host.view()
      if (!v) {
        if (--tries > 0) window.setTimeout(attempt, 120)
        return
      }
      if (anchor.doc !== host.docPath() || userScrolled()) return
      applyToSource(v, anchor)
      for (const delay of [200, 700]) {
        window.setTimeout(() => {
          const again = host.view()
          if (!again || userScrolled()) return
          if (anchor.atEnd || sourceDrift(again, anchor) > 40) applyToSource(again, anchor)
        }, delay)
      }
      if (host.split()) {
        retry(
          () => {
            const pane = host.previewPane()
            return !!pane && applyToRendered(pane, anchor)
          },
          100,
          8,
        )
      }
    }
    void nextTick(attempt)
  }

  const dispose = () => clearTimeout(reapplyTimer)

  return { markUserScroll, switched, jumped, scheduleReapply, restoreInReading, restoreInSource, dispose }
}
