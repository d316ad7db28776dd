// Writes the theme attributes and font variables on the document root.
import { resolveFontFamily } from './fonts'

export type ThemeMode = 'light' | 'dark'

export interface RootTheme {
  mode: ThemeMode
  palette: string
  fontSize: number
  fontFamily: string
}

export function writeRootTheme(root: HTMLElement, theme: RootTheme): void {
  root.setAttribute('data-theme', theme.mode)
  root.setAttribute('data-palette', theme.palette)
  root.style.setProperty('--tv-font-size', `${theme.fontSize}px`)
  const font = resolveFontFamily(theme.fontFamily)
  root.style.setProperty('--tv-font-family', font.css)
  if (font.custom) root.style.setProperty('--tv-text-font-family', font.css)
  else root.style.removeProperty('--tv-text-font-family')
}
