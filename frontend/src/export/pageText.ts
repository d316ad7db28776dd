// Small text helpers shared by the export pages.

// A title or other text placed into page markup: "&", "<" and ">" become entities, so a file
// name can never open an element of its own.
export function escapeText(text: string): string {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;')
}
