// The window `main` as the page sees it: operations and notifications.
import { listen, type Unlisten } from './events'
import { callHost } from './invoke'

export interface PhysicalPosition {
  x: number
  y: number
}

export type DragDropEvent =
  | { type: 'enter'; paths: string[]; position: PhysicalPosition }
  | { type: 'over'; position: PhysicalPosition }
  | { type: 'drop'; paths: string[]; position: PhysicalPosition }
  | { type: 'leave' }

export interface CloseRequestedEvent {
  readonly defaultPrevented: boolean
  preventDefault(): void
}

export type CloseRequestedHandler = (event: CloseRequestedEvent) => void | Promise<void>

// Names of the notifications the host sends about the window.
export const WINDOW_EVENTS = {
  resized: 'tv:window-resized',
  focus: 'tv:window-focus',
  closeRequested: 'tv:window-close-requested',
  dragDrop: 'tv:window-drag-drop',
} as const

const closeHandlers = new Set<CloseRequestedHandler>()

// The host keeps the window open on a close request only while the page has close handlers.
function setCloseGuard(on: boolean): void {
  callHost('window_set_close_guard', { on }).catch((e) => console.error('[shell] close guard', e))
}

// A close request: every handler runs in order; the window is destroyed unless one of them
// prevented it. A handler that fails leaves the window open.
async function onHostCloseRequest(): Promise<void> {
  let prevented = false
  const event: CloseRequestedEvent = {
    get defaultPrevented() {
      return prevented
    },
    preventDefault() {
      prevented = true
    },
  }
  try {
    for (const h of [...closeHandlers]) await h(event)
  } catch (e) {
    console.error('[shell] close handler failed', e)
    return
  }
  if (!prevented) await appWindow.destroy()
}

listen(WINDOW_EVENTS.closeRequested, () => {
  void onHostCloseRequest()
})

const appWindow = {
  // Maps the window, which the host keeps unmapped at start-up until the page asks (or its wait
  // ends): the first frame painted is then the page's first screen, not its loading.
  show: (): Promise<null> => callHost('window_show'),
  minimize: (): Promise<null> => callHost('window_minimize'),
  toggleMaximize: (): Promise<null> => callHost('window_toggle_maximize'),
  isMaximized: (): Promise<boolean> => callHost('window_is_maximized'),
  // Asks to close: close handlers run first (the host sends a close request).
  close: (): Promise<null> => callHost('window_close'),
  // Closes at once, without asking the handlers.
  destroy: (): Promise<null> => callHost('window_destroy'),
  // Moves the window with the mouse button that is held down (page-drawn title bar).
  startDragging: (): Promise<null> => callHost('window_start_dragging'),

  onCloseRequested(handler: CloseRequestedHandler): Unlisten {
    closeHandlers.add(handler)
    if (closeHandlers.size === 1) setCloseGuard(true)
    return () => {
      if (closeHandlers.delete(handler) && closeHandlers.size === 0) setCloseGuard(false)
    }
  },
  onResized: (handler: (size: { width: number; height: number }) => void): Unlisten =>
    listen(WINDOW_EVENTS.resized, handler),
  onFocusChanged: (handler: (focused: boolean) => void): Unlisten => listen(WINDOW_EVENTS.focus, handler),
  onDragDropEvent: (handler: (event: DragDropEvent) => void): Unlisten => listen(WINDOW_EVENTS.dragDrop, handler),
}

export type AppWindow = typeof appWindow

export function currentWindow(): AppWindow {
  return appWindow
}
