// Keeps the web view's own context menu away from the page, except where it is useful: text
// fields, editable text, links, pictures and elements marked `data-native-ctx`. Menus of the
// page's own handle the event first and mark it handled.
const NATIVE_MENU_PLACES = 'input, textarea, [contenteditable]:not([contenteditable="false"]), a[href], img, [data-native-ctx]'

export function wantsNativeMenu(target: EventTarget | null): boolean {
  const el = target instanceof Element ? target : target instanceof Node ? target.parentElement : null
  return !!el?.closest(NATIVE_MENU_PLACES)
}

function onContextMenu(event: MouseEvent): void {
  if (event.defaultPrevented || wantsNativeMenu(event.target)) return
  event.preventDefault()
}

// Listens in the bubbling phase on the document, after every handler of the page.
export function installNativeMenuFilter(target: Document = document): () => void {
  target.addEventListener('contextmenu', onContextMenu)
  return () => target.removeEventListener('contextmenu', onContextMenu)
}
