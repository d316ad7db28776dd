// Finding a tree row on screen by its path (rows carry it in `data-path`).
export function treeRowElement(container: ParentNode | null | undefined, path: string): HTMLElement | null {
  for (const el of container?.querySelectorAll<HTMLElement>('.row[data-path]') ?? []) if (el.dataset.path === path) return el
  return null
}

export function scrollTreeRowIntoView(container: ParentNode | null | undefined, path: string): void {
  treeRowElement(container, path)?.scrollIntoView({ block: 'nearest' })
}
