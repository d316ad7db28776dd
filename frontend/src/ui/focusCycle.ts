// Tab and Shift+Tab inside a modal dialog: the focus cycles among its enabled controls.
const FOCUSABLE =
  'button:not([disabled]), input:not([disabled]), textarea:not([disabled]), select:not([disabled]), a[href], [tabindex]:not([tabindex="-1"])'

// Moves the focus for a Tab key inside `container`; false when there is nothing to focus.
export function cycleFocus(container: HTMLElement | null, event: KeyboardEvent): boolean {
  const items = container ? Array.from(container.querySelectorAll<HTMLElement>(FOCUSABLE)) : []
  if (items.length === 0) return false
  const at = items.indexOf(document.activeElement as HTMLElement)
  const next = event.shiftKey ? (at <= 0 ? items.length - 1 : at - 1) : at < 0 || at === items.length - 1 ? 0 : at + 1
  event.preventDefault()
  items[next].focus()
  return true
}
