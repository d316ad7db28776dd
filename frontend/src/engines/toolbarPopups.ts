// The Markdown toolbar's pop-up buttons (heading menu, table grid and the like open as soon as the
// pointer reaches them): their tooltip goes above the button so it never covers the pop-up that
// opens below, and the table grid closes once a size was picked.
import { onBeforeUnmount, onMounted, type Ref } from 'vue'

const TOOLBAR = '.md-editor-toolbar-wrapper'
const TRIGGER = '.md-editor-toolbar-item'
const POPUP = 'md-editor-dropdown'
const GRID_CELL = '.md-editor-table-shape-col'

function isPopupTrigger(el: Element): el is HTMLElement {
  return el instanceof HTMLElement && el.matches(TRIGGER) && !!el.nextElementSibling?.classList.contains(POPUP)
}

// The package writes the tooltip as a native `title`, which the desktop draws under the pointer:
// it becomes the page's own tip, placed above.
function retip(button: HTMLElement): void {
  const title = button.getAttribute('title')
  if (title === null) return
  button.removeAttribute('title')
  button.setAttribute('data-tip', title)
  button.setAttribute('data-tip-side', 'top')
  button.setAttribute('aria-haspopup', 'true')
}

function retipAll(root: HTMLElement): void {
  root.querySelectorAll(TRIGGER).forEach((el) => {
    if (isPopupTrigger(el)) retip(el)
  })
}

// The pop-up stays open while the pointer is over it; the package closes it when the pointer
// leaves, so a chosen size ends the same way.
function onClick(event: MouseEvent): void {
  const cell = event.target instanceof Element ? event.target.closest(GRID_CELL) : null
  const popup = cell?.closest(`.${POPUP}`)
  if (!popup) return
  setTimeout(() => popup.dispatchEvent(new MouseEvent('mouseleave')), 0)
}

export function useToolbarPopups(root: Ref<HTMLElement | undefined>): void {
  let observer: MutationObserver | null = null
  let el: HTMLElement | undefined
  onMounted(() => {
    el = root.value
    const toolbar = el?.querySelector<HTMLElement>(TOOLBAR)
    if (!el || !toolbar) return
    retipAll(toolbar)
    // The toolbar is drawn again on a change of language or toolbar: the titles come back.
    observer = new MutationObserver(() => retipAll(toolbar))
    observer.observe(toolbar, { subtree: true, childList: true, attributes: true, attributeFilter: ['title'] })
    el.addEventListener('click', onClick, true)
  })
  onBeforeUnmount(() => {
    observer?.disconnect()
    el?.removeEventListener('click', onClick, true)
  })
}
