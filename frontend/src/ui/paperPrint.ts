// Printing the window: what `scope` holds goes on paper in its paper look (lib/paperLook), a
// style sheet in force only for the print and only while it runs.
import { paperRules } from '@/lib/paperLook'

const STYLE_ID = 'tv-paper-print'

export function printOnPaper(scope: string): void {
  document.getElementById(STYLE_ID)?.remove()
  const style = document.createElement('style')
  style.id = STYLE_ID
  style.media = 'print'
  // The page's own ground is the theme's (dark in the dark theme): paper is white.
  style.textContent = `html, body { background: #fff !important; }\n${paperRules(scope)}`
  document.head.append(style)
  window.addEventListener('afterprint', () => style.remove(), { once: true })
  window.print()
}
