// A stand-in for an editor that does not exist yet: an unseen text field that takes the keys typed
// meanwhile, so that they can go to the editor once it is there.
export interface KeyHolder {
  readonly field: HTMLTextAreaElement
  // The text typed into the stand-in so far; the stand-in is emptied.
  take(): string
  remove(): void
}

export function holdKeys(): KeyHolder {
  const field = document.createElement('textarea')
  field.setAttribute('aria-hidden', 'true')
  field.tabIndex = -1
  field.style.cssText = 'position: fixed; left: 0; top: 0; width: 1px; height: 1px; opacity: 0; pointer-events: none; resize: none'
  document.body.append(field)
  field.focus({ preventScroll: true })
  return {
    field,
    take() {
      const text = field.value
      field.value = ''
      return text
    },
    remove: () => field.remove(),
  }
}
