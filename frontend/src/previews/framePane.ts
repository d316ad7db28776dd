// What the HTML and SVG frames share: the frame element, the zoom, a rebuild that waits for
// typing to pause, and links handed to the system.
import { onBeforeUnmount, ref, watch } from 'vue'
import { useI18n } from '@/i18n'
import { openUrl, toIpcError } from '@/native'
import { useToastsStore } from '@/stores/toasts'
import type { EditorCtxRequest } from '@/ui/editorMenu'
import { isWebLink } from './frameDocuments'

export const REBUILD_DELAY_MS = 300
// The most window messages a frame is heard for in one second; the rest are dropped unread.
export const FRAME_MESSAGES_PER_SECOND = 50

// True while the current one-second window has room for one more message.
export function frameMessageBudget(perSecond = FRAME_MESSAGES_PER_SECOND, now: () => number = () => performance.now()) {
  let windowStart = Number.NEGATIVE_INFINITY
  let used = 0
  return (): boolean => {
    const t = now()
    if (t - windowStart >= 1000) {
      windowStart = t
      used = 0
    }
    return ++used <= perSecond
  }
}

// Whether the page itself saw the user act in `frame` just now: the frame holds the focus (a
// press in it moves the focus there) and the window has a transient user activation, which a
// real press or key in a frame lends to the page for a moment and no script can make.
export function userActedIn(frame: HTMLIFrameElement | null): boolean {
  return !!frame && document.activeElement === frame && navigator.userActivation?.isActive === true
}

export interface FrameSource {
  content: string
  dir: string
  dark: boolean
}

// The inputs and events of both frames.
export interface FrameProps {
  content: string
  dir?: string
  path?: string
  dark?: boolean
}
export const FRAME_PROP_DEFAULTS = { dir: '', path: '', dark: false }
export type FrameEvents = { editorContext: [req: EditorCtxRequest]; siblingStep: [step: 1 | -1] }

// `onChange` runs once the source has stopped changing for REBUILD_DELAY_MS.
export function useFramePane(props: FrameSource, onChange: () => void) {
  const { t } = useI18n()
  const toasts = useToastsStore()
  const frame = ref<HTMLIFrameElement | null>(null)
  const zoom = ref(100)

  let rebuildTimer: ReturnType<typeof setTimeout> | undefined
  // Runs `run` after the delay, in place of any run still waiting.
  function later(run: () => void): void {
    clearTimeout(rebuildTimer)
    rebuildTimer = setTimeout(run, REBUILD_DELAY_MS)
  }
  watch(
    () => [props.content, props.dir, props.dark],
    () => later(onChange),
  )
  onBeforeUnmount(() => clearTimeout(rebuildTimer))

  // Web and mail links open in the system; any other address is another document.
  async function openWebLink(url: string): Promise<void> {
    if (!isWebLink(url)) {
      toasts.showToast(t('preview.linkOtherDoc'), 'info')
      return
    }
    try {
      await openUrl(url)
    } catch (e) {
      toasts.showToast(toIpcError(e).message, 'error')
    }
  }

  return { t, frame, zoom, later, openWebLink }
}
