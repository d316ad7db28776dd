// The page's only view of the host transport: commands, events, channels, the window,
// the application's version and local-file addresses.
import { deliverChannelMessage } from './channel'
import { dispatchEvent } from './events'
import { callHost } from './invoke'

export { callHost, invoke } from './invoke'
export { previewFrameKey } from './bridge'
export { listen, type Unlisten } from './events'
export { Channel } from './channel'
export { systemClipboardImage } from './clipboardImage'
export { writeSystemClipboardText } from './clipboardText'
export { currentWindow, type AppWindow, type CloseRequestedEvent, type DragDropEvent } from './window'

// The host calls these by evaluating script in the top frame.
window.__tvShell = { emit: dispatchEvent, channel: deliverChannelMessage }

export function getVersion(): Promise<string> {
  return callHost('app_version')
}

// The local-file endpoint's address of a file: each path segment percent-encoded, so that
// relative references inside a served document resolve beside it.
export function convertFileSrc(path: string): string {
  const encoded = path.split('/').map(encodeURIComponent).join('/')
  return 'asset://localhost' + (path.startsWith('/') ? '' : '/') + encoded
}
