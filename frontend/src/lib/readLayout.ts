// The width of the text column for each reading-width setting (CSS lengths).
const READ_LAYOUT_WIDTHS: Record<string, string> = { narrow: '680px', medium: '940px', wide: '1240px', full: '100%' }

export function readLayoutWidth(layout: string): string {
  return READ_LAYOUT_WIDTHS[layout] ?? READ_LAYOUT_WIDTHS.medium
}
