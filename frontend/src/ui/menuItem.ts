// The one item model of every popup menu: actions, separators, headings and sub-menus. `A` is what an
// action carries back to the menu's owner (an action object, or a function to run).
export interface MenuSeparator {
  kind: 'sep'
}

// A dim heading over the rows below it: never chosen, skipped by the keys. `tone` is an extra
// class for the owner's own styling.
export interface MenuLabel {
  kind: 'label'
  id: string
  label: string
  tone?: string
}

export interface MenuAction<A> {
  kind: 'item'
  // Stable within one menu: the row's key and its `data-tv-item`.
  id: string
  label: string
  shortcut?: string
  checked?: boolean
  danger?: boolean
  disabled?: boolean
  action: A
}

// One level deep: a sub-menu holds actions and separators.
export interface MenuSubmenu<A> {
  kind: 'sub'
  id: string
  label: string
  children: (MenuSeparator | MenuAction<A>)[]
}

export type MenuItem<A = () => void> = MenuSeparator | MenuLabel | MenuAction<A> | MenuSubmenu<A>

// Where a menu opens, in window pixels.
export interface MenuPoint {
  x: number
  y: number
}

export const MENU_SEP: MenuSeparator = { kind: 'sep' }

// No separator at either end or twice in a row.
export function tidyMenu<T extends { kind: string }>(items: T[]): T[] {
  const out: T[] = []
  for (const item of items) {
    if (item.kind === 'sep' && (out.length === 0 || out[out.length - 1].kind === 'sep')) continue
    out.push(item)
  }
  if (out[out.length - 1]?.kind === 'sep') out.pop()
  return out
}
