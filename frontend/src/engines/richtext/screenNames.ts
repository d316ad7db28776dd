// Names for screen readers where the editor library gives none: its toolbar buttons carry their
// title only as a tooltip (or, for groups, not at all), and its editing area is unnamed.

// Labels every toolbar button under `bar` with `name(menuKey)`; a key without a name is left as is.
export function nameMenuButtons(bar: ParentNode, name: (menuKey: string) => string | null): void {
  for (const button of bar.querySelectorAll<HTMLElement>('[data-menu-key]')) {
    const text = name(button.dataset.menuKey ?? '')
    if (text && button.getAttribute('aria-label') !== text) button.setAttribute('aria-label', text)
  }
}

// Keeps the buttons under `bar` named while the library builds and rebuilds them; returns the stop.
export function keepMenuButtonsNamed(bar: HTMLElement, name: (menuKey: string) => string | null): () => void {
  nameMenuButtons(bar, name)
  const observer = new MutationObserver(() => nameMenuButtons(bar, name))
  observer.observe(bar, { childList: true, subtree: true })
  return () => observer.disconnect()
}
