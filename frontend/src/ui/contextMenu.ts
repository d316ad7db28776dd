// Position of a popup menu, kept 6 px inside the window once the menu has been measured.
import { nextTick, ref } from 'vue'

const EDGE = 6

export interface MenuPosition {
  x: number
  y: number
}

export function useContextMenu() {
  const menu = ref<MenuPosition | null>(null)
  const menuRef = ref<HTMLElement | null>(null)

  function setMenuRef(el: unknown): void {
    menuRef.value = el instanceof HTMLElement ? el : null
  }

  async function open(x: number, y: number): Promise<void> {
    menu.value = { x, y }
    await nextTick()
    const el = menuRef.value
    if (!el || !menu.value) return
    const maxX = window.innerWidth - el.offsetWidth - EDGE
    const maxY = window.innerHeight - el.offsetHeight - EDGE
    menu.value = { x: Math.max(EDGE, Math.min(x, maxX)), y: Math.max(EDGE, Math.min(y, maxY)) }
  }

  function close(): void {
    menu.value = null
  }

  return { menu, menuRef, setMenuRef, open, close }
}
