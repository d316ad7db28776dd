// The web view's own context menu shows only where it serves: text fields, editable elements,
// links with an address, pictures and elements marked data-native-ctx. Everywhere else a right
// click that nobody handled shows nothing.
const NATIVE_MENU_TARGETS = 'input, textarea, [contenteditable]:not([contenteditable="false"]), a[href], img, [data-native-ctx]'

export function offersNativeMenu(target: EventTarget | null): boolean {
  const element = target instanceof Element ? target : target instanceof Node ? target.parentElement : null
  return !!element?.closest(NATIVE_MENU_TARGETS)
}

function onContextMenu(event: MouseEvent): void {
  if (!event.defaultPrevented && !offersNativeMenu(event.target)) event.preventDefault()
}

let installed = false

// Installed once, however often it is called.
export function suppressNativeMenu(): void {
  if (installed) return
  installed = true
  document.addEventListener('contextmenu', onContextMenu)
}
