// The label that follows the pointer while a tab or a tree entry is dragged; one element, kept in the body.
const OFFSET = 12
let ghost: HTMLElement | null = null

function element(): HTMLElement {
  if (!ghost || !ghost.isConnected) {
    ghost = document.createElement('div')
    ghost.className = 'tv-drag-ghost'
    ghost.style.display = 'none'
    document.body.appendChild(ghost)
  }
  return ghost
}

export function moveDragGhost(x: number, y: number): void {
  const el = element()
  el.style.left = `${x + OFFSET}px`
  el.style.top = `${y + OFFSET}px`
}

export function showDragGhost(text: string, x: number, y: number): void {
  const el = element()
  el.textContent = text
  moveDragGhost(x, y)
  el.style.display = 'block'
}

export function hideDragGhost(): void {
  if (ghost) ghost.style.display = 'none'
}
