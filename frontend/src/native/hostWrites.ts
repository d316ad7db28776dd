// The files the program itself writes through the host (saved imports and copies, stored
// pictures, exports), told to whoever shows the disk: the workspace tree shows them without a
// manual refresh. The path written is read from each command's answer.
const WRITTEN_PATH: Record<string, (value: unknown) => unknown> = {
  save_text_at: (value) => (value as { path?: unknown } | null)?.path,
  save_pasted_image: (value) => (value as { absPath?: unknown } | null)?.absPath,
  export_html: (value) => value,
  export_pdf: (value) => value,
  export_png: (value) => value,
  export_long_image: (value) => value,
  export_docx: (value) => value,
}

type WriteListener = (path: string) => void
const listeners = new Set<WriteListener>()

// Returns the way to stop listening.
export function onHostWrite(listener: WriteListener): () => void {
  listeners.add(listener)
  return () => listeners.delete(listener)
}

export function noteHostWrite(command: string, value: unknown): void {
  const path = Object.hasOwn(WRITTEN_PATH, command) ? WRITTEN_PATH[command](value) : undefined
  if (typeof path !== 'string' || !path) return
  for (const listener of listeners) listener(path)
}
