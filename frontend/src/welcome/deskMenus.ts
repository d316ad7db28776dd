// The desk's two pop-up menus, the template tile's and the workspace switch's. Their opener
// toggles a menu; the press that closed either menu, on an opener or anywhere else, opens none.
import { shallowReactive } from 'vue'
import type { MenuAction, MenuPoint } from '@/ui/menuItem'

export type DeskMenu = 'tpl' | 'ws'
export type MenuChoice = () => void

export interface DeskMenus {
  at: Readonly<Record<DeskMenu, MenuPoint | null>>
  toggle(which: DeskMenu, event: MouseEvent): void
  close(): void
  select(item: MenuAction<MenuChoice>): void
}

export function useDeskMenus(): DeskMenus {
  const at = shallowReactive<Record<DeskMenu, MenuPoint | null>>({ tpl: null, ws: null })
  let closedAt = 0
  function close(): void {
    if (at.tpl || at.ws) closedAt = Date.now()
    at.tpl = null
    at.ws = null
  }
  function toggle(which: DeskMenu, event: MouseEvent): void {
    if (at[which] || Date.now() - closedAt < 250) {
      at[which] = null
      return
    }
    const box = (event.currentTarget as HTMLElement).getBoundingClientRect()
    at[which] = { x: box.left, y: box.bottom + 4 }
  }
  function select(item: MenuAction<MenuChoice>): void {
    close()
    item.action()
  }
  return { at, toggle, close, select }
}
